#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/notification_center.h"

namespace quellon::platform::linux_backend {

// Notifications through org.freedesktop.Notifications on the session bus. Each posted
// notification's extra entries are kept, with the server that issued its id, until that server
// reports ActionInvoked or NotificationClosed for it. A click on the body (the action "default")
// reaches the listener as "tap"; other actions and closes only drop the entry. Signals arrive
// on the main loop. The bus is reached on the first post, so a bus that appears later is used.
class DbusNotificationCenter final : public NotificationCenter {
 public:
  // `desktop_entry` names the desktop file, so the server can show the application's name and
  // icon.
  DbusNotificationCenter(std::string app_name, std::string desktop_entry);
  ~DbusNotificationCenter() override;
  DbusNotificationCenter(const DbusNotificationCenter&) = delete;
  DbusNotificationCenter& operator=(const DbusNotificationCenter&) = delete;

  Result<uint32_t> post(const Notification& notification) override;
  void set_activation_listener(ActivationListener listener) override;

 private:
  struct Kept {
    std::string server;  // unique bus name of the server that issued the id
    NotificationData extra;
  };

  Result<GDBusConnection*> connection();
  static void on_signal(GDBusConnection* connection, const gchar* sender, const gchar* path,
                        const gchar* interface_name, const gchar* signal, GVariant* parameters,
                        gpointer self);
  void respond(const std::string& sender, uint32_t id, const char* action);

  const std::string app_name_;
  const std::string desktop_entry_;

  std::mutex mutex_;
  GDBusConnection* connection_ = nullptr;
  guint subscription_ = 0;
  std::map<uint32_t, Kept> kept_;
  ActivationListener listener_;
};

}  // namespace quellon::platform::linux_backend
