#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/gtk/dbus/dbus_subscription.h"
#include "backend/gtk/glib/glib_ptr.h"
#include "platform/notification_center.h"

namespace quellon::backend {

// Notifications through org.freedesktop.Notifications on the session bus, never blocking the
// main loop: every call is asynchronous with a time-out of its own. The server's capabilities are
// asked once per server (a server that does not read markup gets the body as it is). Each posted
// notification's extra entries are kept, with the server that issued its id, until that server
// reports ActionInvoked or NotificationClosed for it. A click on the body (the action "default")
// reaches the listener as "tap", an action the notification offered by its id, each with the
// ActivationToken the server sent before it; other actions and closes only drop the entry. The bus
// is reached on the first post, so a bus that appears later is used. Main thread only.
class DbusNotificationCenter final : public platform::NotificationCenter {
 public:
  // How long a call to the server may take before the post fails.
  static constexpr int kCallTimeoutMs = 10000;

  // `desktop_entry` names the desktop file, so the server can show the application's name and
  // icon.
  DbusNotificationCenter(std::string app_name, std::string desktop_entry);
  ~DbusNotificationCenter() override;
  DbusNotificationCenter(const DbusNotificationCenter&) = delete;
  DbusNotificationCenter& operator=(const DbusNotificationCenter&) = delete;

  void post(const platform::Notification& notification, Posted posted) override;
  void set_activation_listener(ActivationListener listener) override;

 private:
  struct Kept {
    std::string server;  // unique bus name of the server that issued the id
    platform::NotificationData extra;
    std::vector<platform::NotificationAction> actions;
    std::optional<std::string> activation_token;
  };
  // The server that owns the name now, as far as the bus has told us, and what it reads.
  struct Server {
    std::string unique_name;
    bool body_markup = false;
  };
  struct Pending {
    platform::Notification notification;
    Posted posted;
  };
  using PendingPost = std::shared_ptr<Pending>;

  void with_connection(PendingPost pending);
  void adopt_connection(GObjectPtr<GDBusConnection> connection);
  void with_server(PendingPost pending);
  void send_notify(PendingPost pending, const Server& server);
  void respond(const std::string& sender, uint32_t id, const char* action);

  const std::string app_name_;
  const std::string desktop_entry_;

  GObjectPtr<GDBusConnection> connection_;
  std::unique_ptr<DbusSubscription> subscription_;
  guint name_watch_ = 0;
  std::optional<Server> server_;
  std::map<uint32_t, Kept> kept_;
  ActivationListener listener_;
};

}  // namespace quellon::backend
