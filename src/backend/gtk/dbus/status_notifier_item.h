#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>
#include <vector>

#include "backend/gtk/dbus/dbus_menu.h"
#include "backend/gtk/dbus/dbus_subscription.h"
#include "backend/gtk/glib/glib_ptr.h"
#include "common/result.h"
#include "config/build_config.h"
#include "platform/tray_icon.h"

namespace quellon::backend {

// The tray icon as a StatusNotifierItem on the session bus, with its menu exported beside it. Once
// its bus name is its own, it registers with the StatusNotifierWatcher when one is present and
// again whenever one appears; without one it waits. Without the name it is never registered, so
// no host shows it. It follows whether the watcher reports a registered host (the part of the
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

  // The methods of org.kde.StatusNotifierItem: what the host reports of the icon.
  void activate(GVariant* parameters, GDBusMethodInvocation* invocation);
  void secondary_activate(GVariant* parameters, GDBusMethodInvocation* invocation);
  void context_menu(GVariant* parameters, GDBusMethodInvocation* invocation);
  void scroll(GVariant* parameters, GDBusMethodInvocation* invocation);
  void answer_then_report(GDBusMethodInvocation* invocation, platform::TrayIconEvent event);
  GVariant* item_property(std::string_view property) const;

  static void on_name_acquired(GDBusConnection*, const char* name, gpointer self);
  static void on_name_lost(GDBusConnection*, const char* name, gpointer self);
  static void on_watcher_appeared(GDBusConnection*, const char* name, const char* owner,
                                  gpointer self);
  static void on_watcher_vanished(GDBusConnection*, const char* name, gpointer self);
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
  guint name_owner_ = 0;
  guint watch_ = 0;
  std::unique_ptr<DbusSubscription> host_signals_;
  std::string watcher_owner_;  // unique name of the watcher, empty while there is none
  bool host_present_ = false;
  GObjectPtr<GCancellable> host_query_;  // cancelled when this goes
};

}  // namespace quellon::backend
