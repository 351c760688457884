#include "instance/app_services.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quellon::instance {
namespace {

class CountingWindow : public platform::Window {
 public:
  const std::string& label() const override { return label_; }
  Status<> show() override { return ++shows, Ok{}; }
  Status<> hide() override { return Ok{}; }
  Status<> focus() override { return ++focuses, Ok{}; }
  Result<bool> is_maximized() const override { return false; }
  Result<bool> is_minimized() const override { return false; }
  Result<bool> is_fullscreen() const override { return false; }
  Result<bool> is_decorated() const override { return true; }
  Result<bool> is_resizable() const override { return true; }
  Result<bool> is_visible() const override { return false; }
  Result<platform::PhysicalSize> inner_size() const override { return platform::PhysicalSize{}; }
  Result<platform::PhysicalPosition> outer_position() const override {
    return platform::PhysicalPosition{};
  }
  Result<std::vector<platform::MonitorArea>> monitors() const override {
    return std::vector<platform::MonitorArea>{};
  }
  Status<> set_decorations(bool) override { return Ok{}; }
  Status<> set_outer_position(platform::PhysicalPosition) override { return Ok{}; }
  Status<> set_inner_size(platform::PhysicalSize) override { return Ok{}; }
  Status<> maximize() override { return Ok{}; }
  Status<> set_fullscreen(bool) override { return Ok{}; }

  int shows = 0;
  int focuses = 0;

 private:
  std::string label_ = "main";
};

class RecordingApp : public platform::App, public platform::EventEmitter {
 public:
  std::shared_ptr<platform::Window> window(std::string_view label) override {
    return label == "main" ? main : nullptr;
  }
  EventEmitter& events() override { return *this; }
  Status<> emit(std::string_view event, const Json& payload) override {
    emitted.push_back({{"event", event}, {"payload", payload}});
    return Ok{};
  }
  Status<> request_exit(int) override { return Ok{}; }
  void exit_now(int) override { std::abort(); }
  void restart() override { std::abort(); }
  void post_to_main(std::function<void()> task) override { task(); }

  std::shared_ptr<CountingWindow> main = std::make_shared<CountingWindow>();
  std::vector<Json> emitted;
};

// The page cannot ask for the current list (the access policy refuses it), so the service's own
// operation is checked here against what the deliveries made of it.
TEST(DeepLinkAppService, DeliveriesBecomeEventsAndTheLatestListWithoutRevealingTheWindow) {
  RecordingApp app;
  OpenUrlsHandler deliver;
  lib::Service service =
      make_deep_link_service(app, [&](OpenUrlsHandler handler) { deliver = std::move(handler); });
  ASSERT_EQ(service.operations.size(), 1u);
  ASSERT_EQ(service.operations.count("deep_link.get_current"), 1u);

  auto query = [&] {
    std::optional<bridge::Answer> answer;
    bridge::InvokeRequest request;
    request.command = "deep_link.get_current";
    service.operations.at("deep_link.get_current")(request, [&](bridge::Answer a) { answer = a; });
    EXPECT_TRUE(answer && answer->ok);
    return answer ? answer->body : Json();
  };

  ASSERT_TRUE(service.setup().ok());
  ASSERT_TRUE(deliver);
  EXPECT_TRUE(query().is_null());

  deliver({"quellon://doc/1", "quellon://doc/2"});
  deliver({"quellon://third"});

  const Json expected_events = Json::array({
      {{"event", "deep-link://new-url"}, {"payload", {"quellon://doc/1", "quellon://doc/2"}}},
      {{"event", "deep-link://new-url"}, {"payload", {"quellon://third"}}},
  });
  EXPECT_EQ(Json(app.emitted), expected_events);
  EXPECT_EQ(query(), Json::array({"quellon://third"}));
  EXPECT_EQ(app.main->shows + app.main->focuses, 0);
}

}  // namespace
}  // namespace quellon::instance
