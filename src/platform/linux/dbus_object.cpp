/*
 * Keeps an object exported on a D-Bus connection for as long as the DbusObject lives:
 * export_object() parses the XML and registers its first interface, and the destructor undoes
 * both. The instance holds its own reference to the connection, but `user_data` is registered
 * without a free function, so the caller must keep it alive meanwhile.
 */
#include "platform/linux/dbus_object.h"

#include <string>

namespace quellon::platform::linux_backend {

DbusObject::DbusObject(GDBusConnection* connection)
    : connection_(G_DBUS_CONNECTION(g_object_ref(connection))) {}

Result<std::unique_ptr<DbusObject>> DbusObject::export_object(GDBusConnection* connection,
                                                              const char* path,
                                                              const char* introspection_xml,
                                                              const GDBusInterfaceVTable* vtable,
                                                              gpointer user_data) {
  std::unique_ptr<DbusObject> object(new DbusObject(connection));
  GError* error = nullptr;
  object->info_ = g_dbus_node_info_new_for_xml(introspection_xml, &error);
  if (object->info_) {
    object->registration_ = g_dbus_connection_register_object(
        connection, path, object->info_->interfaces[0], vtable, user_data, nullptr, &error);
  }
  // Unparsable XML and a refused registration both end here with `error` set; returning destroys
  // `object`, which releases whatever was acquired.
  if (object->registration_ == 0) {
    std::string text = error->message;
    g_error_free(error);
    return fail(text);
  }
  return object;
}

DbusObject::~DbusObject() {
  if (registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
  if (info_) g_dbus_node_info_unref(info_);
  g_object_unref(connection_);
}

}  // namespace quellon::platform::linux_backend
