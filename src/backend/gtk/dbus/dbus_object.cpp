#include "backend/gtk/dbus/dbus_object.h"

#include <string>

namespace quellon::backend {

DbusObject::DbusObject(GDBusConnection* connection) : connection_(add_ref(connection)) {}

Result<std::unique_ptr<DbusObject>> DbusObject::export_object(GDBusConnection* connection,
                                                              const char* path,
                                                              const char* introspection_xml,
                                                              const GDBusInterfaceVTable* vtable,
                                                              gpointer user_data) {
  std::unique_ptr<DbusObject> object(new DbusObject(connection));
  GErrorSlot error;
  object->info_.reset(g_dbus_node_info_new_for_xml(introspection_xml, error.out()));
  if (object->info_) {
    object->registration_ = g_dbus_connection_register_object(
        connection, path, object->info_->interfaces[0], vtable, user_data, nullptr, error.out());
  }
  if (object->registration_ == 0) return fail(error.message());
  return object;
}

DbusObject::~DbusObject() {
  if (registration_ != 0) g_dbus_connection_unregister_object(connection_.get(), registration_);
}

}  // namespace quellon::backend
