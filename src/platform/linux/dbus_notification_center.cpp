/*
 * Posts desktop notifications over the session bus and turns the server's signals back into
 * activations. post() gets the bus from connection(), which on first use also subscribes to the
 * server's signals, then sends Notify, blocks for the reply and files the extra entries under the
 * returned id with the answering server's name. on_signal() unpacks a signal and passes it to
 * respond(), which removes the matching entry and calls the listener for a body click. These
 * methods share the state under one mutex, which is held neither during the Notify call nor while
 * the listener runs.
 */
#include "platform/linux/dbus_notification_center.h"

#include <utility>

namespace quellon::platform::linux_backend {
namespace {

constexpr const char* kServerName = "org.freedesktop.Notifications";
constexpr const char* kServerPath = "/org/freedesktop/Notifications";
constexpr const char* kServerInterface = "org.freedesktop.Notifications";
// The action a server reports for a click on the notification's body.
constexpr const char* kBodyAction = "default";

// Consumes `error`, which must not be null: the text is copied out before the free. Stripping
// first removes the D-Bus error name that GIO puts in front of a remote message.
std::string take_message(GError* error) {
  g_dbus_error_strip_remote_error(error);
  std::string message = error->message;
  g_error_free(error);
  return message;
}

GVariant* notify_arguments(const std::string& app_name, const std::string& desktop_entry,
                           const Notification& notification) {
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", kBodyAction);
  g_variant_builder_add(&actions, "s", "");
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string(desktop_entry.c_str()));
  // Servers may read the body as markup; the page's text is shown as it is.
  gchar* body = g_markup_escape_text(notification.body.c_str(), -1);
  // The format string consumes both builders and copies the strings, so `body` can be freed right
  // after. The result is a floating reference, which g_dbus_message_set_body() takes over in
  // post().
  GVariant* arguments = g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, "",
                                      notification.title.c_str(), body, &actions, &hints, -1);
  g_free(body);
  return arguments;
}

}  // namespace

DbusNotificationCenter::DbusNotificationCenter(std::string app_name, std::string desktop_entry)
    : app_name_(std::move(app_name)), desktop_entry_(std::move(desktop_entry)) {}

DbusNotificationCenter::~DbusNotificationCenter() {
  // The subscription holds a raw `this`, so it is dropped first, while the connection is still
  // referenced.
  if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(connection_, subscription_);
  if (connection_) g_object_unref(connection_);
}

void DbusNotificationCenter::set_activation_listener(ActivationListener listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

Result<GDBusConnection*> DbusNotificationCenter::connection() {
  std::lock_guard lock(mutex_);
  // A failed attempt leaves this null, so the next post tries again. The returned pointer is
  // borrowed; the destructor releases the reference.
  if (connection_) return connection_;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) return fail(take_message(error));
  connection_ = bus;
  // The bus delivers only what the server's current owner sends; respond() also checks that it
  // is the server that issued the id.
  subscription_ = g_dbus_connection_signal_subscribe(
      connection_, kServerName, kServerInterface, nullptr, kServerPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, &DbusNotificationCenter::on_signal, this, nullptr);
  return connection_;
}

Result<uint32_t> DbusNotificationCenter::post(const Notification& notification) {
  auto bus = connection();
  if (!bus.ok()) return fail(bus.error());

  GDBusMessage* call =
      g_dbus_message_new_method_call(kServerName, kServerPath, kServerInterface, "Notify");
  g_dbus_message_set_body(call, notify_arguments(app_name_, desktop_entry_, notification));
  GError* error = nullptr;
  // The reply, unlike a plain call's result, names the server that answered.
  GDBusMessage* reply = g_dbus_connection_send_message_with_reply_sync(
      *bus, call, G_DBUS_SEND_MESSAGE_FLAGS_NONE, -1, nullptr, nullptr, &error);
  g_object_unref(call);
  if (!reply) return fail(take_message(error));
  // An error reply from the server still counts as a delivered message, so it comes back non-null
  // and has to be turned into a GError here.
  if (g_dbus_message_to_gerror(reply, &error)) {
    g_object_unref(reply);
    return fail(take_message(error));
  }
  GVariant* body = g_dbus_message_get_body(reply);
  const char* sender = g_dbus_message_get_sender(reply);
  // The type is checked first because g_variant_get() needs a value that matches its format.
  // `body` and `sender` belong to `reply`, so the reply is released only after both have been
  // copied.
  if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE("(u)")) || !sender) {
    g_object_unref(reply);
    return fail("the notification server answered without a notification id");
  }
  uint32_t id = 0;
  g_variant_get(body, "(u)", &id);
  {
    std::lock_guard lock(mutex_);
    // Assignment replaces an older entry with the same id, as when a restarted server numbers from
    // the start again.
    kept_[id] = Kept{sender, notification.extra};
  }
  g_object_unref(reply);
  return id;
}

void DbusNotificationCenter::on_signal(GDBusConnection*, const gchar* sender, const gchar*,
                                       const gchar*, const gchar* signal, GVariant* parameters,
                                       gpointer self) {
  auto* center = static_cast<DbusNotificationCenter*>(self);
  if (!sender) return;
  guint32 id = 0;
  if (g_strcmp0(signal, "ActionInvoked") == 0 &&
      g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    const gchar* action = nullptr;
    // `&s` borrows the string from `parameters`, so `action` is valid only during this call.
    g_variant_get(parameters, "(u&s)", &id, &action);
    center->respond(sender, id, action);
  } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    g_variant_get(parameters, "(uu)", &id, nullptr);
    center->respond(sender, id, nullptr);
  }
}

void DbusNotificationCenter::respond(const std::string& sender, uint32_t id, const char* action) {
  NotificationData extra;
  ActivationListener listener;
  {
    std::lock_guard lock(mutex_);
    auto kept = kept_.find(id);
    // With id 7 kept for server ":1.40", a signal for 7 from ":1.52" returns here and leaves the
    // entry in place.
    if (kept == kept_.end() || kept->second.server != sender) return;
    extra = std::move(kept->second.extra);
    // Erased before the action is looked at, so a close or another action drops the entry too, and
    // a close that follows a click finds nothing to report.
    kept_.erase(kept);
    if (g_strcmp0(action, kBodyAction) != 0) return;
    listener = listener_;
  }
  // Called after the lock is released: the mutex is not recursive, so a listener that posts again
  // would otherwise deadlock.
  if (listener) listener(NotificationActivation{"tap", std::nullopt, std::move(extra)});
}

}  // namespace quellon::platform::linux_backend
