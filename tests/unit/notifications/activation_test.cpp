/*
 * Runs notification clicks against a FakeApp, which logs window calls and emitted events in order.
 * A click has to pass two gates in handle_activation, the action id tap and a quellon_link that
 * reduces to an in-app path, before the window is touched or an event is sent. The last test goes
 * through activation_listener, which binds the host and the app for later clicks.
 */
#include "notifications/activation.h"

#include <gtest/gtest.h>

#include <memory>

#include "fake_app.h"

namespace quellon::notifications {
namespace {

using fakes::FakeApp;
using platform::NotificationActivation;
using platform::NotificationData;

constexpr std::string_view kOfficeHost = "office.quellon.com";

NotificationActivation tap(NotificationData data) {
  return {"tap", std::nullopt, std::move(data)};
}

TEST(NotificationActivation, ClickShowsThenFocusesThenSendsTheInAppLink) {
  FakeApp app;
  // With show, focus and emit all failing, the three log entries below can appear only if each
  // step goes ahead whatever the one before returned.
  app.main->failing = {"show", "focus"};  // outcomes are ignored
  app.emit_fails = true;
  auto click = tap({{"quellon_link", "https://www.office.quellon.com/d/7?q=1#f"},
                    {"quellon_notification_id", 5}});
  click.activation_token = "token-from-the-server";
  handle_activation(click, kOfficeHost, app);
  ASSERT_EQ(app.emitted.size(), 1u);
  EXPECT_EQ(app.emitted[0].event, "desktop-notification-link");
  EXPECT_EQ(app.emitted[0].payload, "/d/7?q=1#f");
  EXPECT_EQ(app.log, (std::vector<std::string>{"show", "focus(token-from-the-server)",
                                               R"(emit desktop-notification-link "/d/7?q=1#f")"}));
}

TEST(NotificationActivation, IgnoresEverythingButAClickWithAUsableLink) {
  // A link that would be accepted, so the rows using it are ignored for their action id alone.
  const NotificationData posted = {{"quellon_link", "/tasks/1"}};
  struct {
    const char* why;
    NotificationActivation activation;
  } ignored[] = {
      {"another action", {"default", std::nullopt, posted}},
      {"action id differs in case", {"Tap", std::nullopt, posted}},
      {"empty action id", {"", std::nullopt, posted}},
      {"no data", {"tap", "typed", std::nullopt}},
      {"empty data", tap({})},
      {"no link entry", tap({{"quellon_notification_id", "a"}})},
      {"link is a number", tap({{"quellon_link", 7}})},
      {"link is null", tap({{"quellon_link", nullptr}})},
      {"link is an object", tap({{"quellon_link", {{"path", "/tasks/1"}}}})},
      {"off-site link", tap({{"quellon_link", "https://example.com/tasks/1"}})},
      {"plain http", tap({{"quellon_link", "http://office.quellon.com/tasks/1"}})},
      {"scheme-relative link", tap({{"quellon_link", "//example.com/x"}})},
      {"backslash", tap({{"quellon_link", "/a\\b"}})},
      {"empty link", tap({{"quellon_link", "  "}})},
  };
  for (const auto& c : ignored) {
    FakeApp app;
    handle_activation(c.activation, kOfficeHost, app);
    // The log holds show and focus as well as emits, so an empty log means that an ignored click
    // does not even raise the window.
    EXPECT_TRUE(app.log.empty()) << c.why;
  }
}

TEST(NotificationActivation, WithoutAMainWindowNothingIsSent) {
  FakeApp app;
  app.main.reset();
  // The link itself is usable, so the absent window is the only reason for silence.
  handle_activation(tap({{"quellon_link", "/tasks/1"}}), kOfficeHost, app);
  EXPECT_TRUE(app.emitted.empty());
}

TEST(NotificationActivation, ListenerIsBoundToTheOfficeHost) {
  FakeApp app;
  auto listener = activation_listener(std::string(kOfficeHost), app);
  listener(tap({{"quellon_link", "https://office.quellon.com/x"}}));
  // Only the host differs from the click before, so the single emitted event shows that the
  // listener compares with the host it was given.
  listener(tap({{"quellon_link", "https://office.example.com/x"}}));
  ASSERT_EQ(app.emitted.size(), 1u);
  EXPECT_EQ(app.emitted[0].payload, "/x");
}

}  // namespace
}  // namespace quellon::notifications
