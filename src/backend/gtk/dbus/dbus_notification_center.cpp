/*
 * Posts notifications to the desktop's notification server and reports the user's answers to the
 * listener. A post passes through with_connection, with_server and send_notify, each waiting for
 * its reply without blocking; a failure at any step goes to the post's own callback. The
 * connection and the server's name and capabilities are cached for later posts, and a change of
 * server drops the latter. Each accepted notification stays in kept_ under its id until a signal
 * from the same server answers or closes it, which respond() handles.
 */
#include "backend/gtk/dbus/dbus_notification_center.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "common/log.h"

namespace quellon::backend {
namespace {

constexpr const char* kServerName = "org.freedesktop.Notifications";
constexpr const char* kServerPath = "/org/freedesktop/Notifications";
constexpr const char* kServerInterface = "org.freedesktop.Notifications";
// The action a server reports for a click on the notification's body.
constexpr const char* kBodyAction = "default";

// Builds the body of the Notify call. Actions are a flat list of id and label pairs, with the
// body's own action first. The 0 asks for a new notification rather than the replacement of an
// earlier one, and the -1 leaves the display time to the server.
GVariant* notify_arguments(const std::string& app_name, const std::string& desktop_entry,
                           const platform::Notification& notification, bool body_markup) {
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", kBodyAction);
  g_variant_builder_add(&actions, "s", "");
  for (const auto& action : notification.actions) {
    g_variant_builder_add(&actions, "s", action.id.c_str());
    g_variant_builder_add(&actions, "s", action.label.c_str());
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string(desktop_entry.c_str()));
  // A server that reads markup would show the page's "<" and "&" as markup; one that does not
  // would show the escapes. The page's text is shown as it is either way.
  GCharPtr body(body_markup ? g_markup_escape_text(notification.body.c_str(), -1)
                            : g_strdup(notification.body.c_str()));
  return g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, "", notification.title.c_str(),
                       body.get(), &actions, &hints, -1);
}

// A reply that is no error, with its sender; or the failure's text.
using Replied = std::function<void(Result<GDBusMessage*>)>;

// Sends `call` and hands the reply to `replied` on this thread's main loop, after at most
// DbusNotificationCenter::kCallTimeoutMs.
void send_with_reply(GDBusConnection* connection, const GObjectPtr<GDBusMessage>& call,
                     Replied replied) {
  g_dbus_connection_send_message_with_reply(
      connection, call.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE,
      DbusNotificationCenter::kCallTimeoutMs, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back the function allocated at the end of this call, so it is freed after its one
        // use.
        std::unique_ptr<Replied> replied(static_cast<Replied*>(data));
        GErrorSlot error;
        GObjectPtr<GDBusMessage> reply(g_dbus_connection_send_message_with_reply_finish(
            G_DBUS_CONNECTION(source), result, error.out()));
        // An error sent by the server also arrives as a message; this turns it into a GError, so
        // both kinds of failure take the same path. A good reply is only lent to the function and
        // is released when the callback ends.
        if (!reply || g_dbus_message_to_gerror(reply.get(), error.out()))
          return (*replied)(fail(error.remote_message()));
        (*replied)(reply.get());
      },
      new Replied(std::move(replied)));
}

// The destination is the well-known name when any server will do, and the unique name when it must
// be one particular server.
GObjectPtr<GDBusMessage> server_call(const char* destination, const char* method) {
  return GObjectPtr<GDBusMessage>(
      g_dbus_message_new_method_call(destination, kServerPath, kServerInterface, method));
}

// A reply of an unexpected type counts as no markup support, and the body is then sent unescaped.
bool advertises_body_markup(GDBusMessage* reply) {
  GVariant* body = g_dbus_message_get_body(reply);
  if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE("(as)"))) return false;
  const gchar** capabilities = nullptr;
  // This format allocates the array alone and borrows its strings from the body, so only the array
  // is freed.
  g_variant_get(body, "(^a&s)", &capabilities);
  GMemoryPtr<const gchar*> owned(capabilities);
  bool markup = false;
  for (const gchar** c = capabilities; c && *c; ++c)
    markup = markup || g_strcmp0(*c, "body-markup") == 0;
  return markup;
}

}  // namespace

DbusNotificationCenter::DbusNotificationCenter(std::string app_name, std::string desktop_entry)
    : app_name_(std::move(app_name)), desktop_entry_(std::move(desktop_entry)) {}

DbusNotificationCenter::~DbusNotificationCenter() {
  if (name_watch_ != 0) g_bus_unwatch_name(name_watch_);
}

// There is one listener, and a new one replaces it. While none is set, respond() still forgets an
// answered notification but reports nothing.
void DbusNotificationCenter::set_activation_listener(ActivationListener listener) {
  listener_ = std::move(listener);
}

void DbusNotificationCenter::post(const platform::Notification& notification, Posted posted) {
  // Shared because the steps' callbacks are held in std::function, which needs captures that can
  // be copied.
  with_connection(std::make_shared<Pending>(Pending{notification, std::move(posted)}));
}

// A failure to reach the bus is not remembered: the next post tries again.
void DbusNotificationCenter::with_connection(PendingPost pending) {
  if (connection_) return with_server(std::move(pending));
  struct Waiting {
    DbusNotificationCenter* center;
    PendingPost pending;
  };
  g_bus_get(
      G_BUS_TYPE_SESSION, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Waiting> waiting(static_cast<Waiting*>(data));
        GErrorSlot error;
        GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, error.out()));
        if (!bus) return waiting->pending->posted(fail(error.remote_message()));
        // The order matters: adopting the connection subscribes to the server's signals, so they
        // are being listened for before Notify is sent.
        waiting->center->adopt_connection(std::move(bus));
        waiting->center->with_server(std::move(waiting->pending));
      },
      new Waiting{this, std::move(pending)});
}

void DbusNotificationCenter::adopt_connection(GObjectPtr<GDBusConnection> bus) {
  // Two posts may race for the bus; it is one connection either way.
  if (connection_) return;
  connection_ = std::move(bus);
  // The bus delivers only what the server's current owner sends; respond() also checks that it
  // is the server that issued the id.
  subscription_ = std::make_unique<DbusSubscription>(
      connection_.get(), kServerName, kServerInterface, kServerPath,
      std::vector<DbusSignal>{
          {"ActionInvoked", "(us)",
           [this](const char* sender, GVariant* parameters) {
             guint32 id = 0;
             const gchar* action = nullptr;
             g_variant_get(parameters, "(u&s)", &id, &action);
             respond(sender, id, action);
           }},
          {"NotificationClosed", "(uu)",
           [this](const char* sender, GVariant* parameters) {
             guint32 id = 0;
             // The reason for closing is skipped. The null action passed on makes respond() forget
             // the notification without telling the listener.
             g_variant_get(parameters, "(uu)", &id, nullptr);
             respond(sender, id, nullptr);
           }},
          // Sent just before ActionInvoked, for the window that the action raises.
          {"ActivationToken", "(us)",
           [this](const char* sender, GVariant* parameters) {
             guint32 id = 0;
             const gchar* token = nullptr;
             g_variant_get(parameters, "(u&s)", &id, &token);
             // The entry stays in place, as the ActionInvoked that follows needs it. A token for
             // an unknown id, or from a server that did not issue the id, is ignored.
             auto kept = kept_.find(id);
             if (kept != kept_.end() && kept->second.server == sender)
               kept->second.activation_token = token;
           }},
      });
  // A new owner of the name is a new server, whose capabilities are asked again.
  name_watch_ = g_bus_watch_name_on_connection(
      connection_.get(), kServerName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar* owner, gpointer self) {
        auto* center = static_cast<DbusNotificationCenter*>(self);
        // The watch also reports the owner present when it starts. If server_ was learnt from that
        // same owner, it is kept.
        if (center->server_ && center->server_->unique_name != owner) center->server_.reset();
      },
      [](GDBusConnection*, const gchar*, gpointer self) {
        static_cast<DbusNotificationCenter*>(self)->server_.reset();
      },
      this, nullptr);
}

// Posts made before the first answer each ask for the capabilities; every answer sets server_ and
// lets its own post continue.
void DbusNotificationCenter::with_server(PendingPost pending) {
  if (server_) return send_notify(std::move(pending), *server_);
  // Asked of the well-known name, which starts a server that the bus can activate; the reply
  // names the server, and Notify goes to that same server.
  send_with_reply(connection_.get(), server_call(kServerName, "GetCapabilities"),
                  [this, pending](Result<GDBusMessage*> reply) {
                    if (!reply.ok()) return pending->posted(fail(reply.error()));
                    const char* sender = g_dbus_message_get_sender(*reply);
                    if (!sender)
                      return pending->posted(fail("the notification server has no name"));
                    Server server{sender, advertises_body_markup(*reply)};
                    server_ = server;
                    send_notify(pending, server);
                  });
}

// Sent to the unique name, so if the server has been replaced meanwhile the call fails rather than
// reaching one with other capabilities. The server reference is used only before the call is sent,
// so server_ may be reset while the reply is pending.
void DbusNotificationCenter::send_notify(PendingPost pending, const Server& server) {
  GObjectPtr<GDBusMessage> call = server_call(server.unique_name.c_str(), "Notify");
  g_dbus_message_set_body(call.get(), notify_arguments(app_name_, desktop_entry_,
                                                       pending->notification, server.body_markup));
  send_with_reply(
      connection_.get(), call, [this, pending = std::move(pending)](Result<GDBusMessage*> reply) {
        if (!reply.ok()) return pending->posted(fail(reply.error()));
        GVariant* body = g_dbus_message_get_body(*reply);
        const char* sender = g_dbus_message_get_sender(*reply);
        // The type is checked first because g_variant_get requires a matching format.
        if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE("(u)")) || !sender)
          return pending->posted(
              fail("the notification server answered without a notification id"));
        uint32_t id = 0;
        g_variant_get(body, "(u)", &id);
        log::debug(QUELLON_LOG_DOMAIN, [&] {
          return "notification " + std::to_string(id) + " posted by the server " + sender;
        });
        // Stored before the poster hears the id, so an answer from then on finds its entry. A new
        // server may hand out an id used before; its entry then replaces the old one.
        kept_[id] = Kept{sender, std::move(pending->notification.extra),
                         std::move(pending->notification.actions), std::nullopt};
        pending->posted(id);
      });
}

// A null action means that the notification was closed. Ids are unique only within one server, so
// the sender must match too: an id 7 from another server leaves ours alone.
void DbusNotificationCenter::respond(const std::string& sender, uint32_t id, const char* action) {
  auto kept = kept_.find(id);
  if (kept == kept_.end() || kept->second.server != sender) return;
  // Moved out and erased before anything is reported, so a notification is answered at most once.
  // The NotificationClosed that follows a click finds no entry and ends above.
  Kept entry = std::move(kept->second);
  kept_.erase(kept);
  if (!action || !listener_) return;
  // Only the actions the notification offered are reported.
  std::string action_id = "tap";
  if (g_strcmp0(action, kBodyAction) != 0) {
    auto offered = std::find_if(entry.actions.begin(), entry.actions.end(),
                                [action](const auto& a) { return a.id == action; });
    // An action that was not offered is dropped, and the entry is already gone by then.
    if (offered == entry.actions.end()) return;
    action_id = offered->id;
  }
  log::debug(QUELLON_LOG_DOMAIN, [&] {
    return "notification " + std::to_string(id) + " answered with " + action_id + " (server " +
           sender + ")";
  });
  // Called last, working only on values moved out of the entry, so a listener that posts again
  // does not disturb this call.
  listener_(platform::NotificationActivation{std::move(action_id), std::nullopt,
                                             std::move(entry.extra),
                                             std::move(entry.activation_token)});
}

}  // namespace quellon::backend
