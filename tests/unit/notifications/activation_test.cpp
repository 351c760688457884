#include "notifications/activation.h"

#include <gtest/gtest.h>

#include <memory>

#include "../windowstate/fake_window.h"

namespace quellon::notifications {
namespace {

using platform::NotificationActivation;
using platform::NotificationData;
using windowstate::testing::FakeWindow;

constexpr std::string_view kOfficeHost = "office.quellon.com";

// An application whose main window may be missing; each emit records the window calls made
// before it, which shows the order of show, focus and emit.
class FakeApp final : public platform::App, public platform::EventEmitter {
 public:
  struct Emitted {
    std::string event;
    Json payload;
    std::vector<std::string> window_calls_before;
  };

  std::shared_ptr<FakeWindow> main = std::make_shared<FakeWindow>("main");
  std::vector<Emitted> emitted;
  bool emit_fails = false;

  std::shared_ptr<platform::Window> window(std::string_view label) override {
    return label == "main" ? main : nullptr;
  }
  EventEmitter& events() override { return *this; }
  Status<> emit(std::string_view event, const Json& payload) override {
    emitted.push_back(
        {std::string(event), payload, main ? main->calls : std::vector<std::string>{}});
    if (emit_fails) return fail("fake: emit failed");
    return Ok{};
  }
  Status<> request_exit(int) override { return Ok{}; }
  void exit_now(int) override { std::abort(); }
  void restart() override { std::abort(); }
  void post_to_main(std::function<void()> task) override { task(); }
};

NotificationActivation tap(NotificationData data) {
  return {"tap", std::nullopt, std::move(data)};
}

TEST(NotificationActivation, ClickShowsThenFocusesThenSendsTheInAppLink) {
  FakeApp app;
  app.main->failing = {"show", "focus"};  // outcomes are ignored
  app.emit_fails = true;
  handle_activation(tap({{"quellon_link", "https://www.office.quellon.com/d/7?q=1#f"},
                         {"quellon_notification_id", 5}}),
                    kOfficeHost, app);
  ASSERT_EQ(app.emitted.size(), 1u);
  EXPECT_EQ(app.emitted[0].event, "desktop-notification-link");
  EXPECT_EQ(app.emitted[0].payload, "/d/7?q=1#f");
  EXPECT_EQ(app.emitted[0].window_calls_before, (std::vector<std::string>{"show", "focus"}));
  EXPECT_EQ(app.main->calls, (std::vector<std::string>{"show", "focus"}));
}

TEST(NotificationActivation, IgnoresEverythingButAClickWithAUsableLink) {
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
    EXPECT_TRUE(app.emitted.empty()) << c.why;
    EXPECT_TRUE(app.main->calls.empty()) << c.why;
  }
}

TEST(NotificationActivation, WithoutAMainWindowNothingIsSent) {
  FakeApp app;
  app.main.reset();
  handle_activation(tap({{"quellon_link", "/tasks/1"}}), kOfficeHost, app);
  EXPECT_TRUE(app.emitted.empty());
}

TEST(NotificationActivation, ListenerIsBoundToTheOfficeHost) {
  FakeApp app;
  auto listener = activation_listener(std::string(kOfficeHost), app);
  listener(tap({{"quellon_link", "https://office.quellon.com/x"}}));
  listener(tap({{"quellon_link", "https://office.example.com/x"}}));
  ASSERT_EQ(app.emitted.size(), 1u);
  EXPECT_EQ(app.emitted[0].payload, "/x");
}

}  // namespace
}  // namespace quellon::notifications
