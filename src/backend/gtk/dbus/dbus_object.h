#pragma once

#include <gio/gio.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backend/gtk/glib/glib_ptr.h"
#include "common/result.h"

namespace quellon::backend {

// One method of an exported interface: its name, the tuple type of its in-arguments, and what
// answers it. The answer must answer the invocation.
struct DbusMethod {
  std::string_view name;
  std::string_view signature;  // e.g. "(ii)"; "()" for none
  std::function<void(GVariant* parameters, GDBusMethodInvocation* invocation)> answer;
};

// A property's value (a new or floating reference), or null for a property the object does not
// have.
using DbusPropertyReader = std::function<GVariant*(std::string_view property)>;

// `owner`'s members as a method table: {"Name", "(s)", &Owner::answer_name}.
template <class Owner>
struct DbusMember {
  std::string_view name;
  std::string_view signature;
  void (Owner::*answer)(GVariant* parameters, GDBusMethodInvocation* invocation);
};
template <class Owner>
std::vector<DbusMethod> dbus_methods(Owner* owner,
                                     std::initializer_list<DbusMember<Owner>> members) {
  std::vector<DbusMethod> methods;
  for (const DbusMember<Owner>& member : members) {
    methods.push_back(
        {member.name, member.signature,
         [owner, answer = member.answer](GVariant* parameters, GDBusMethodInvocation* invocation) {
           (owner->*answer)(parameters, invocation);
         }});
  }
  return methods;
}

// One object on a bus connection, serving the first interface of its introspection XML by a
// table of methods; unexported when this goes. The table must name every method of the interface
// with the in-arguments the XML gives it, which is checked when the object is exported; the bus
// connection then answers a call of another method or with other arguments with an error before
// any answer runs. Calls arrive on the thread-default main context of the export.
class DbusObject {
 public:
  // Fails with the bus's own text, or names the method the table and the XML disagree on.
  static Result<std::unique_ptr<DbusObject>> export_object(GDBusConnection* connection,
                                                           const char* path,
                                                           const char* introspection_xml,
                                                           std::vector<DbusMethod> methods,
                                                           DbusPropertyReader read_property = {});
  ~DbusObject();
  DbusObject(const DbusObject&) = delete;
  DbusObject& operator=(const DbusObject&) = delete;

 private:
  DbusObject(GDBusConnection* connection, std::vector<DbusMethod> methods,
             DbusPropertyReader read_property);
  Status<> check_table() const;

  static void on_method_call(GDBusConnection*, const char* sender, const char* path,
                             const char* interface, const char* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const char* sender, const char* path,
                                   const char* interface, const char* property, GError** error,
                                   gpointer self);

  GObjectPtr<GDBusConnection> connection_;
  std::vector<DbusMethod> methods_;
  DbusPropertyReader read_property_;
  GDBusNodeInfoPtr info_;
  guint registration_ = 0;
};

}  // namespace quellon::backend
