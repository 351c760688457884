// Native notifications: posting to the desktop's notification server and what the user's
// responses bring to the page. The server is this test, owning org.freedesktop.Notifications on
// the private session bus.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "harness/desktop.h"
#include "harness/page_server.h"
#include "harness/shell_process.h"
#include "harness/tray_host.h"

namespace quellon::e2e {
namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

constexpr const char* kServerXml = R"(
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
GDBusConnection* connect_to_session_bus() {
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
void round_trip(GDBusConnection* connection) {
  GVariant* id = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
      nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (id) g_variant_unref(id);
}

void emit_notification_signal(GDBusConnection* connection, const char* signal,
                              GVariant* parameters) {
  g_dbus_connection_emit_signal(connection, nullptr, kPath, kName, signal, parameters, nullptr);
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
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kServerXml, nullptr);
    connection_ = connect_to_session_bus();
    guint registration = 0;
    if (connection_) {
      static const GDBusInterfaceVTable vtable = {
          &NotificationServer::on_call, nullptr, nullptr, {}};
      registration = g_dbus_connection_register_object(connection_, kPath, info->interfaces[0],
                                                       &vtable, this, nullptr, nullptr);
      GVariant* reply = g_dbus_connection_call_sync(
          connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", kName, 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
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
      g_dbus_method_invocation_return_value(invocation, nullptr);
      g_dbus_connection_emit_signal(server->connection_, nullptr, kPath, kName,
                                    "NotificationClosed", g_variant_new("(uu)", id, 3u), nullptr);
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

Json request(const std::string& id, const std::string& title, const std::string& body,
             const Json& link) {
  return {{"notificationId", id}, {"title", title}, {"body", body}, {"link", link}};
}

class Notifications : public ::testing::Test {
 protected:
  void start() {
    ASSERT_TRUE(start_until_shown(shell, server, window));
    server.eval(
        "await QuellonDesktop.listen('desktop-notification-link', "
        "(e) => report({notificationLink: e.payload}));");
  }

  std::optional<PageServer::Outcome> show(const Json& args) {
    return server.run("return await QuellonDesktop.invoke('show-native-notification', " +
                      args.dump() + ");");
  }

  std::vector<Json> links_received() const {
    std::vector<Json> links;
    for (const auto& report : server.reports())
      if (report.is_object() && report.contains("notificationLink"))
        links.push_back(report["notificationLink"]);
    return links;
  }

  // A desktop that shows tray icons: a close in background mode hides the window into the tray.
  TrayHost status_area;
  PageServer server;
  ShellProcess shell;
  std::string window;
};

TEST_F(Notifications, PostsCleanedTextsAndAClickBringsTheHiddenWindowAndTheLink) {
  NotificationServer desktop;
  ASSERT_TRUE(desktop.owns_name());
  start();

  auto shown = show({{"request", request(" n1 ", "  Weekly\n\treport ", "<b>Sales</b> &  costs",
                                         "https://www.office.quellon.com/reports/7?tab=2#top")}});
  ASSERT_TRUE(shown && shown->ok) << (shown ? shown->value.dump() : "no answer");
  EXPECT_EQ(shown->value, nullptr);
  auto call = desktop.wait_for_call(0);
  ASSERT_TRUE(call);
  EXPECT_EQ(call->app_name, "Quellon Office");
  EXPECT_EQ(call->replaces_id, 0u);
  EXPECT_EQ(call->icon, "");
  EXPECT_EQ(call->summary, "Weekly report");
  EXPECT_EQ(call->body, "&lt;b&gt;Sales&lt;/b&gt; &amp; costs");
  EXPECT_EQ(call->actions, (std::vector<std::string>{"default", ""}));
  EXPECT_EQ(call->hints, (std::map<std::string, std::string>{{"desktop-entry", kIdentifier}}));
  EXPECT_EQ(call->expire_timeout, -1);

  request_close(window);
  ASSERT_TRUE(wait_until([&] { return !window_viewable(window); }));
  desktop.action_invoked(call->id, "default");
  auto link = server.wait_for_report(
      [](const Json& report) { return report.is_object() && report.contains("notificationLink"); });
  ASSERT_TRUE(link) << shell.output();
  EXPECT_EQ((*link)["notificationLink"], "/reports/7?tab=2#top");
  EXPECT_TRUE(wait_until([&] { return window_viewable(window); }));
  EXPECT_TRUE(wait_until([&] { return active_window() == window; }));
}

TEST_F(Notifications, RefusedRequestsReachNoServer) {
  NotificationServer desktop;
  ASSERT_TRUE(desktop.owns_name());
  start();
  struct {
    Json args;
    std::string error;
  } refused[] = {
      {Json::object(),
       "invalid args `request` for command `\"show-native-notification\"`: command "
       "\"show-native-notification\" missing required key request"},
      {{{"request", {{"notificationId", "a"}, {"body", "B"}}}},
       "invalid args `request` for command `\"show-native-notification\"`: missing field `title`"},
      {{{"request", request("a", "T", " \n\t ", nullptr)}}, "اعلان نامعتبر است"},
      {{{"request", request("  ", "T", "B", "/x")}}, "اعلان نامعتبر است"},
  };
  for (const auto& c : refused) {
    auto outcome = show(c.args);
    ASSERT_TRUE(outcome) << c.args.dump();
    EXPECT_FALSE(outcome->ok) << c.args.dump();
    EXPECT_EQ(outcome->value, c.error);
  }
  EXPECT_TRUE(desktop.calls().empty());
}

// Each response below must send nothing; a click on a fresh notification afterwards shows that
// the shell has handled them, since signals reach it in order.
TEST_F(Notifications, OnlyAClickOnANotificationOfTheShellSendsALink) {
  NotificationServer desktop;
  ASSERT_TRUE(desktop.owns_name());
  start();
  auto post = [&](const std::string& link) {
    size_t index = desktop.calls().size();
    auto shown = show({{"request", request("id" + link, "T", "B", link)}});
    EXPECT_TRUE(shown && shown->ok);
    auto call = desktop.wait_for_call(index);
    return call ? call->id : 0u;
  };

  uint32_t dismissed = post("/dismissed");
  desktop.closed(dismissed, 2);
  desktop.action_invoked(dismissed, "default");  // its data went with the close

  uint32_t other_action = post("/other-action");
  desktop.action_invoked(other_action, "snooze");
  desktop.action_invoked(other_action, "default");

  desktop.action_invoked(9999, "default");  // an id the shell never posted

  uint32_t closed_by_call = post("/closed-by-call");
  GDBusConnection* peer = connect_to_session_bus();
  ASSERT_NE(peer, nullptr);
  GVariant* reply = g_dbus_connection_call_sync(peer, kName, kPath, kName, "CloseNotification",
                                                g_variant_new("(u)", closed_by_call), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
  desktop.action_invoked(closed_by_call, "default");

  // Another peer claiming to be the server, about a notification the shell did post.
  uint32_t spoofed = post("/spoofed");
  emit_notification_signal(peer, "ActionInvoked", g_variant_new("(us)", spoofed, "default"));
  g_object_unref(peer);

  desktop.action_invoked(post("/sentinel"), "default");
  ASSERT_TRUE(server.wait_for_report([](const Json& report) {
    return report.is_object() && report.contains("notificationLink");
  })) << shell.output();
  EXPECT_EQ(links_received(), std::vector<Json>{"/sentinel"});

  // The spoofed notification is still the shell's: its own server's click still counts.
  desktop.action_invoked(spoofed, "default");
  EXPECT_TRUE(wait_until([&] { return links_received().size() == 2; }));
  EXPECT_EQ(links_received(), (std::vector<Json>{"/sentinel", "/spoofed"}));
}

TEST_F(Notifications, WithoutAServerTheCommandFailsWithTheServiceMessage) {
  start();
  // What the bus answers anyone who calls the absent server.
  GDBusConnection* peer = connect_to_session_bus();
  ASSERT_NE(peer, nullptr);
  GError* error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(peer, kName, kPath, kName, "GetServerInformation", nullptr,
                                  nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  ASSERT_EQ(reply, nullptr);
  g_dbus_error_strip_remote_error(error);
  std::string bus_message = error->message;
  g_error_free(error);
  g_object_unref(peer);
  ASSERT_FALSE(bus_message.empty());

  auto refused = show({{"request", request("a", "T", "B", "/x")}});
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->ok);
  EXPECT_EQ(refused->value, "نمایش اعلان ممکن نشد: " + bus_message);
  EXPECT_TRUE(window_viewable(window));

  // A server that appears later is used by the next notification, and its click still works.
  NotificationServer desktop;
  ASSERT_TRUE(desktop.owns_name());
  auto shown = show({{"request", request("b", "T", "B", "/later")}});
  ASSERT_TRUE(shown && shown->ok) << (shown ? shown->value.dump() : "no answer");
  auto call = desktop.wait_for_call(0);
  ASSERT_TRUE(call);
  desktop.action_invoked(call->id, "default");
  ASSERT_TRUE(server.wait_for_report([](const Json& report) {
    return report.is_object() && report.contains("notificationLink");
  }));
  EXPECT_EQ(links_received(), std::vector<Json>{"/later"});
}

// The body is escaped only for a server that reads markup, and each server is asked once.
TEST_F(Notifications, BodyIsEscapedOnlyForAServerThatAdvertisesMarkup) {
  start();
  struct Case {
    bool body_markup;
    const char* body;
  } cases[] = {{false, "<b>Sales</b> & costs"}, {true, "&lt;b&gt;Sales&lt;/b&gt; &amp; costs"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body_markup ? "body-markup" : "plain");
    NotificationServer desktop({.body_markup = c.body_markup, .answers = true});
    ASSERT_TRUE(desktop.owns_name());
    for (size_t i = 0; i < 2; ++i) {
      auto shown = show({{"request", request("n", "T", "<b>Sales</b> & costs", nullptr)}});
      ASSERT_TRUE(shown && shown->ok) << (shown ? shown->value.dump() : "no answer");
      auto call = desktop.wait_for_call(i);
      ASSERT_TRUE(call);
      EXPECT_EQ(call->body, c.body);
    }
    EXPECT_EQ(desktop.capability_requests(), 1);
  }
}

// A server that takes the call and never answers holds up neither the page's other calls nor the
// window; the notification fails once the shell's time-out has passed.
TEST_F(Notifications, AServerThatNeverAnswersFailsTheCommandAfterATimeOut) {
  NotificationServer desktop({.body_markup = true, .answers = false});
  ASSERT_TRUE(desktop.owns_name());
  start();
  Json next = server.eval(R"(
    window.shown = QuellonDesktop.invoke('show-native-notification',
        {request: {notificationId: 'n', title: 'T', body: 'B'}})
      .then((value) => ({ok: true, value}), (error) => ({ok: false, error}));
    const context = await QuellonDesktop.invoke('desktop-context');
    return context.productName;)");
  EXPECT_EQ(next, "Quellon Office");
  EXPECT_TRUE(wait_until([&] { return desktop.unanswered() == 1; }));
  request_close(window);  // the main loop still serves the window
  EXPECT_TRUE(wait_until([&] { return !window_viewable(window); }));

  Json shown = server.eval("return await window.shown;", 30s);
  EXPECT_EQ(shown["ok"], false);
  EXPECT_EQ(shown["error"], "نمایش اعلان ممکن نشد: Timeout was reached") << shown.dump();
}

}  // namespace
}  // namespace quellon::e2e
