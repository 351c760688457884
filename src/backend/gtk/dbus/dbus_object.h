#pragma once

#include <gio/gio.h>

#include <memory>

#include "backend/gtk/glib/glib_ptr.h"
#include "common/result.h"

namespace quellon::backend {

// One object on a bus connection, serving the first interface of its introspection XML through
// `vtable`; unexported when this goes.
class DbusObject {
 public:
  // Fails with the bus's own text.
  static Result<std::unique_ptr<DbusObject>> export_object(GDBusConnection* connection,
                                                           const char* path,
                                                           const char* introspection_xml,
                                                           const GDBusInterfaceVTable* vtable,
                                                           gpointer user_data);
  ~DbusObject();
  DbusObject(const DbusObject&) = delete;
  DbusObject& operator=(const DbusObject&) = delete;

 private:
  explicit DbusObject(GDBusConnection* connection);

  GObjectPtr<GDBusConnection> connection_;
  GDBusNodeInfoPtr info_;
  guint registration_ = 0;
};

}  // namespace quellon::backend
