/*
 * Serves an object on the bus by connecting GDBus's C callbacks to a table of C++ functions.
 * Exporting parses the XML, holds the table against it and only then registers, so a call cannot
 * arrive at a table that does not fit. From then on GDBus passes the object's raw pointer to the
 * static callbacks, which look up the method by name or ask the property reader. The registration
 * ends in the destructor.
 */
#include "backend/gtk/dbus/dbus_object.h"

#include <algorithm>
#include <string>

namespace quellon::backend {
namespace {

// Joins the argument types into one tuple type, the form in which the table gives them: two "i"
// arguments make "(ii)", and a method without arguments makes "()". GDBus ends its arrays with a
// null entry, and the array itself may be null.
std::string in_signature(const GDBusMethodInfo* method) {
  std::string signature = "(";
  for (GDBusArgInfo** arg = method->in_args; arg && *arg; ++arg) signature += (*arg)->signature;
  return signature + ")";
}

}  // namespace

DbusObject::DbusObject(GDBusConnection* connection, std::vector<DbusMethod> methods,
                       DbusPropertyReader read_property)
    : connection_(add_ref(connection)),
      methods_(std::move(methods)),
      read_property_(std::move(read_property)) {}

Result<std::unique_ptr<DbusObject>> DbusObject::export_object(GDBusConnection* connection,
                                                              const char* path,
                                                              const char* introspection_xml,
                                                              std::vector<DbusMethod> methods,
                                                              DbusPropertyReader read_property) {
  // On the heap from the start, because the registration keeps this address; moving the unique_ptr
  // out to the caller does not change it. An early return destroys the object with registration_
  // still 0, so nothing is unregistered.
  std::unique_ptr<DbusObject> object(
      new DbusObject(connection, std::move(methods), std::move(read_property)));
  GErrorSlot error;
  object->info_.reset(g_dbus_node_info_new_for_xml(introspection_xml, error.out()));
  if (!object->info_) return fail(error.message());
  QUELLON_TRY(object->check_table());
  static const GDBusInterfaceVTable vtable = {on_method_call, on_get_property, nullptr, {}};
  object->registration_ = g_dbus_connection_register_object(
      connection, path, object->info_->interfaces[0], &vtable, object.get(), nullptr, error.out());
  if (object->registration_ == 0) return fail(error.message());
  return object;
}

DbusObject::~DbusObject() {
  if (registration_ != 0) g_dbus_connection_unregister_object(connection_.get(), registration_);
}

// Looks up each declared method in the table, then compares the counts to find surplus entries.
// With four methods in the XML and five in the table, each lookup can succeed and 4 against 5
// still fails; a name entered twice is caught the same way.
Status<> DbusObject::check_table() const {
  const GDBusInterfaceInfo* interface = info_->interfaces[0];
  size_t declared = 0;
  for (GDBusMethodInfo** method = interface->methods; method && *method; ++method, ++declared) {
    auto entry = std::find_if(methods_.begin(), methods_.end(),
                              [&](const DbusMethod& m) { return m.name == (*method)->name; });
    if (entry == methods_.end())
      return fail(std::string("no answer to the method ") + (*method)->name);
    if (entry->signature != in_signature(*method))
      return fail(std::string("the method ") + (*method)->name + " takes " + in_signature(*method) +
                  ", not " + std::string(entry->signature));
  }
  if (declared != methods_.size()) return fail("the method table names methods the XML has not");
  return Ok{};
}

void DbusObject::on_method_call(GDBusConnection*, const char*, const char*, const char*,
                                const char* method, GVariant* parameters,
                                GDBusMethodInvocation* invocation, gpointer data) {
  const auto& methods = static_cast<DbusObject*>(data)->methods_;
  auto entry = std::find_if(methods.begin(), methods.end(),
                            [&](const DbusMethod& m) { return m.name == method; });
  // Every invocation needs an answer, or the caller waits until its call times out.
  if (entry == methods.end()) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "unknown method %s", method);
    return;
  }
  // A copy: the answer may end the object (a menu item that quits).
  auto answer = entry->answer;
  answer(parameters, invocation);
}

GVariant* DbusObject::on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                      const char* property, GError** error, gpointer data) {
  const auto& read = static_cast<DbusObject*>(data)->read_property_;
  // Without a reader, each property counts as unknown. GDBus expects the error to be set whenever
  // null is returned.
  GVariant* value = read ? read(property) : nullptr;
  if (!value)
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "unknown property %s",
                property);
  return value;
}

}  // namespace quellon::backend
