/*
 * Records what an application sends to the notification service and plays the service's side back
 * to it. Calls reach on_call on the peer's thread, which stores a Notify under mutex_, wakes
 * wait_for_call and then replies; the test's thread reads copies through the accessors. In the
 * other direction the test calls action_invoked, activation_token or closed, which broadcast
 * through emit_notification_signal. Construct the server before the application calls it, and
 * check owns_name where the name might be taken.
 */
#pragma once

// A notification server on the session bus for tests: it owns org.freedesktop.Notifications,
// records each Notify call and sends the signals a desktop sends.
#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/dbus_peer.h"

namespace quellon::support {
inline constexpr const char* kNotificationsName = "org.freedesktop.Notifications";
inline constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";

// GDBus checks each call against this description and refuses unknown methods and wrong argument
// types itself, so on_call unpacks the parameters without checking them.
inline constexpr const char* kNotificationServerXml = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";

// The null destination makes the signal a broadcast. The connection is a parameter so that a test
// can also send from a peer that does not own the name. A floating `parameters` is consumed.
inline void emit_notification_signal(GDBusConnection* connection, const char* signal,
                                     GVariant* parameters) {
  g_dbus_connection_emit_signal(connection, nullptr, kNotificationsPath, kNotificationsName, signal,
                                parameters, nullptr);
  round_trip(connection);
}

struct ServerOptions {
  bool body_markup = true;  // advertised among the capabilities
  bool answers = true;      // false: takes every call and never replies
};

// A notification server that records each Notify call and answers with ids of its own. Its
// connection is served by a thread of its own.
class NotificationServer {
 public:
  struct Notify {
    uint32_t id = 0;
    std::string app_name;
    uint32_t replaces_id = 0;
    std::string icon, summary, body;
    std::vector<std::string> actions;
    std::map<std::string, std::string> hints;  // string values as they are, others printed
    int32_t expire_timeout = 0;
  };

  explicit NotificationServer(ServerOptions options = {})
      : options_(options),
        peer_(std::make_unique<support::DbusPeer>([this](support::DbusPeer& peer) {
          static const GDBusInterfaceVTable vtable = {
              &NotificationServer::on_call, nullptr, nullptr, {}};
          // The object is exported before the name is requested, so a caller that finds the name
          // owned also finds the object.
          peer.export_object(kNotificationsPath, kNotificationServerXml, vtable, this);
          owns_name_ = peer.own_name(kNotificationsName);
        })) {}

  // The peer goes first, so that no call still being served can add to unanswered_ while the loop
  // walks it without the lock.
  ~NotificationServer() {
    peer_.reset();
    for (GDBusMethodInvocation* unanswered : unanswered_) g_object_unref(unanswered);
  }

  bool owns_name() const { return owns_name_; }

  std::vector<Notify> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  int capability_requests() const {
    std::lock_guard lock(mutex_);
    return capability_requests_;
  }
  size_t unanswered() const {
    std::lock_guard lock(mutex_);
    return unanswered_.size();
  }
  // The index counts Notify calls from zero, so 0 waits for the first. Returns a copy, or nothing
  // after 20 seconds; the wait blocks the thread and turns no main loop.
  std::optional<Notify> wait_for_call(size_t index) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::seconds(20), [&] { return calls_.size() > index; }))
      return std::nullopt;
    return calls_[index];
  }

  void action_invoked(uint32_t id, const char* action) {
    emit_notification_signal(peer_->connection(), "ActionInvoked",
                             g_variant_new("(us)", id, action));
  }
  // Sent just before ActionInvoked, for the window the action raises.
  void activation_token(uint32_t id, const char* token) {
    // The XML above does not declare this signal; GDBus emits a signal without looking it up
    // there.
    emit_notification_signal(peer_->connection(), "ActivationToken",
                             g_variant_new("(us)", id, token));
  }
  void closed(uint32_t id, uint32_t reason) {
    emit_notification_signal(peer_->connection(), "NotificationClosed",
                             g_variant_new("(uu)", id, reason));
  }

 private:
  static void on_call(GDBusConnection* connection, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer self) {
    auto* server = static_cast<NotificationServer*>(self);
    // Such a call is counted by unanswered() alone. It is not added to calls_, so wait_for_call
    // would run out its time.
    if (!server->options_.answers) {
      std::lock_guard lock(server->mutex_);
      server->unanswered_.push_back(G_DBUS_METHOD_INVOCATION(g_object_ref(invocation)));
      return;
    }
    if (g_strcmp0(method, "Notify") == 0) {
      Notify call;
      const gchar *app_name, *icon, *summary, *body;
      const gchar** actions = nullptr;
      GVariant* hints = nullptr;
      // The & forms borrow strings from `parameters`, and ^a&s allocates only the array, hence one
      // g_free and no freeing of its strings. @a{sv} gives a reference that is dropped below.
      g_variant_get(parameters, "(&su&s&s&s^a&s@a{sv}i)", &app_name, &call.replaces_id, &icon,
                    &summary, &body, &actions, &hints, &call.expire_timeout);
      call.app_name = app_name;
      call.icon = icon;
      call.summary = summary;
      call.body = body;
      for (const gchar** action = actions; *action; ++action) call.actions.emplace_back(*action);
      g_free(actions);
      GVariantIter iter;
      g_variant_iter_init(&iter, hints);
      const gchar* key = nullptr;
      GVariant* value = nullptr;
      while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
          call.hints[key] = g_variant_get_string(value, nullptr);
        } else {
          // Printed with type annotations, so a byte 1 is kept as "byte 0x01" and differs from the
          // integer 1.
          gchar* printed = g_variant_print(value, TRUE);
          call.hints[key] = printed;
          g_free(printed);
        }
        g_variant_unref(value);
      }
      g_variant_unref(hints);
      {
        std::lock_guard lock(server->mutex_);
        // Each call gets a new id, even when replaces_id is set: 41 for the first, 42 for the
        // next. It is set before the copy goes into calls_, so the record carries it.
        call.id = server->next_id_++;
        server->calls_.push_back(call);
      }
      server->changed_.notify_all();
      // Replied after recording, so a caller that has its id can already find the call in calls().
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", call.id));
    } else if (g_strcmp0(method, "CloseNotification") == 0) {
      guint32 id = 0;
      g_variant_get(parameters, "(u)", &id);
      // Closed before the reply, as a server does: the caller's next step comes after both.
      g_dbus_connection_emit_signal(connection, nullptr, kNotificationsPath, kNotificationsName,
                                    "NotificationClosed", g_variant_new("(uu)", id, 3u), nullptr);
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (g_strcmp0(method, "GetCapabilities") == 0) {
      {
        std::lock_guard lock(server->mutex_);
        ++server->capability_requests_;
      }
      // Without body_markup the third entry is null and ends the list there, leaving "actions" and
      // "body".
      const gchar* capabilities[] = {
          "actions", "body", server->options_.body_markup ? "body-markup" : nullptr, nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
    } else {
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(ssss)", "test server", "quellon tests", "1", "1.2"));
    }
  }

  const ServerOptions options_;
  mutable std::mutex mutex_;
  int capability_requests_ = 0;
  std::vector<GDBusMethodInvocation*> unanswered_;
  std::condition_variable changed_;
  // Declared before peer_, whose setup code sets it; declared after, this initializer would put
  // false back.
  bool owns_name_ = false;
  std::vector<Notify> calls_;
  uint32_t next_id_ = 41;
  std::unique_ptr<support::DbusPeer> peer_;  // ends first: serves until the rest is gone
};

}  // namespace quellon::support
