#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>
#include <vector>

#include "backend/gtk/dbus/dbus_menu.h"
#include "backend/gtk/glib/glib_ptr.h"
#include "common/result.h"
#include "config/build_config.h"
#include "platform/tray_icon.h"

namespace quellon::backend {

// The tray icon as a StatusNotifierItem on the session bus, with its menu exported beside it. It
// registers with the StatusNotifierWatcher when one is present and again whenever one appears;
// without one it waits. It follows whether the watcher reports a registered host (the part of the
// desktop that shows the icons). Created and used on the main thread.
class StatusNotifierItem final : public platform::TrayIcon {
 public:
  static Result<std::unique_ptr<platform::TrayIcon>> make(const config::BuildConfig& config,
                                                          std::vector<platform::TrayMenuItem> items,
                                                          platform::TrayHandlers handlers);
  ~StatusNotifierItem() override;
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  void set_checked(std::string_view item_id, bool checked) override;
  bool host_present() const override { return host_present_; }

 private:
  StatusNotifierItem(GDBusConnection* connection, const config::BuildConfig& config,
                     platform::TrayHandlers handlers);
  Status<> export_item();
  Status<> own_bus_name();

  static void on_method_call(GDBusConnection*, const char* sender, const char* path,
                             const char* interface, const char* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const char* sender, const char* path,
                                   const char* interface, const char* property, GError** error,
                                   gpointer self);
  static void on_watcher_appeared(GDBusConnection*, const char* name, const char* owner,
                                  gpointer self);
  static void on_watcher_vanished(GDBusConnection*, const char* name, gpointer self);
  static void on_host_signal(GDBusConnection*, const char* sender, const char* path,
                             const char* interface, const char* signal, GVariant* parameters,
                             gpointer self);
  void read_host_registered();
  void set_host_present(bool present);

  GObjectPtr<GDBusConnection> connection_;
  std::string id_;
  std::string title_;
  std::string bus_name_;
  GVariantPtr icon_pixmap_;  // a(iiay)
  platform::TrayHandlers handlers_;
  std::unique_ptr<DbusMenu> menu_;
  std::unique_ptr<DbusObject> object_;
  bool owns_name_ = false;
  guint watch_ = 0;
  guint host_subscription_ = 0;
  std::string watcher_owner_;  // unique name of the watcher, empty while there is none
  bool host_present_ = false;
  GObjectPtr<GCancellable> host_query_;  // cancelled when this goes
};

}  // namespace quellon::backend
