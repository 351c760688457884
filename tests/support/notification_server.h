#pragma once

// A notification server on the session bus for end-to-end tests: it owns
// org.freedesktop.Notifications, records each Notify call and sends the signals a desktop sends.
#include <gio/gio.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "harness/desktop.h"

namespace quellon::e2e {
inline constexpr const char* kNotificationsName = "org.freedesktop.Notifications";
inline constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";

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

// A private connection to the session bus (not the process's shared one).
inline GDBusConnection* connect_to_session_bus() {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!address) return nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  return connection;
}

// Returns once the bus has routed everything `connection` sent before.
inline void round_trip(GDBusConnection* connection) {
  GVariant* id = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
      nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (id) g_variant_unref(id);
}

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
      : options_(options), context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return started_; });
  }

  ~NotificationServer() {
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
    for (GDBusMethodInvocation* unanswered : unanswered_) g_object_unref(unanswered);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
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
  std::optional<Notify> wait_for_call(size_t index) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, 20s, [&] { return calls_.size() > index; })) return std::nullopt;
    return calls_[index];
  }

  void action_invoked(uint32_t id, const char* action) {
    emit_notification_signal(connection_, "ActionInvoked", g_variant_new("(us)", id, action));
  }
  void closed(uint32_t id, uint32_t reason) {
    emit_notification_signal(connection_, "NotificationClosed", g_variant_new("(uu)", id, reason));
  }

 private:
  void serve() {
    g_main_context_push_thread_default(context_);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kNotificationServerXml, nullptr);
    connection_ = connect_to_session_bus();
    guint registration = 0;
    if (connection_) {
      static const GDBusInterfaceVTable vtable = {
          &NotificationServer::on_call, nullptr, nullptr, {}};
      registration = g_dbus_connection_register_object(
          connection_, kNotificationsPath, info->interfaces[0], &vtable, this, nullptr, nullptr);
      GVariant* reply = g_dbus_connection_call_sync(
          connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", kNotificationsName, 4u /* do not queue */),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (reply) {
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        owns_name_ = result == 1;  // primary owner
        g_variant_unref(reply);
      }
    }
    {
      std::lock_guard lock(mutex_);
      started_ = true;
    }
    changed_.notify_all();
    g_main_loop_run(loop_);
    if (registration != 0) g_dbus_connection_unregister_object(connection_, registration);
    if (connection_) {
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    g_dbus_node_info_unref(info);
    g_main_context_pop_thread_default(context_);
  }

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer self) {
    auto* server = static_cast<NotificationServer*>(self);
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
          gchar* printed = g_variant_print(value, TRUE);
          call.hints[key] = printed;
          g_free(printed);
        }
        g_variant_unref(value);
      }
      g_variant_unref(hints);
      {
        std::lock_guard lock(server->mutex_);
        call.id = server->next_id_++;
        server->calls_.push_back(call);
      }
      server->changed_.notify_all();
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", call.id));
    } else if (g_strcmp0(method, "CloseNotification") == 0) {
      guint32 id = 0;
      g_variant_get(parameters, "(u)", &id);
      // Closed before the reply, as a server does: the caller's next step comes after both.
      g_dbus_connection_emit_signal(server->connection_, nullptr, kNotificationsPath,
                                    kNotificationsName, "NotificationClosed",
                                    g_variant_new("(uu)", id, 3u), nullptr);
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (g_strcmp0(method, "GetCapabilities") == 0) {
      {
        std::lock_guard lock(server->mutex_);
        ++server->capability_requests_;
      }
      const gchar* capabilities[] = {
          "actions", "body", server->options_.body_markup ? "body-markup" : nullptr, nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
    } else {
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(ssss)", "test server", "quellon tests", "1", "1.2"));
    }
  }

  const ServerOptions options_;
  GMainContext* context_;
  GMainLoop* loop_;
  GDBusConnection* connection_ = nullptr;
  std::thread thread_;
  mutable std::mutex mutex_;
  int capability_requests_ = 0;
  std::vector<GDBusMethodInvocation*> unanswered_;
  std::condition_variable changed_;
  bool started_ = false;
  bool owns_name_ = false;
  std::vector<Notify> calls_;
  uint32_t next_id_ = 41;
};

}  // namespace quellon::e2e
