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
#include "support/notification_server.h"

namespace quellon::e2e {
namespace {

using support::connect_to_session_bus;
using support::emit_notification_signal;
using support::kNotificationsName;
using support::kNotificationsPath;
using support::NotificationServer;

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
  GVariant* reply = g_dbus_connection_call_sync(
      peer, kNotificationsName, kNotificationsPath, kNotificationsName, "CloseNotification",
      g_variant_new("(u)", closed_by_call), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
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
  GVariant* reply = g_dbus_connection_call_sync(
      peer, kNotificationsName, kNotificationsPath, kNotificationsName, "GetServerInformation",
      nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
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
