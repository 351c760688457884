/*
 * Checks the Service that make_window_state_service builds around a WindowStateService and an app.
 * The tests act as the host: they call setup, report a ready window and its events, and then exit,
 * or they look up a page operation by name and invoke it. The state file shows what got through to
 * the record.
 */
#include "windowstate/app_service.h"

#include <gtest/gtest.h>

#include <memory>

#include "contract/operation_names.h"
#include "fake_app.h"
#include "state_dir.h"

namespace quellon::windowstate {
namespace {

using fakes::FakeApp;
using fakes::FakeWindow;
using platform::Service;
using platform::WindowEvent;
using testing::StateDir;

class WindowStateServiceGlue : public ::testing::Test {
 protected:
  Json state_file() const { return Json::parse(dir.read()); }

  StateDir dir;
  // The order of these members matters: state takes the resolver of dir, and service is made from
  // state and app, so both must exist before it.
  windowstate::WindowStateService state{dir.resolver()};
  FakeApp app;
  Service service = make_window_state_service(state, app);
};

TEST_F(WindowStateServiceGlue, EventsReachTheRecordAndAClosedWindowIsSavedAsLastSeen) {
  ASSERT_TRUE(service.setup().ok());
  // A second owner keeps the window alive, so the reference below stays valid after app.main is
  // reset.
  const std::shared_ptr<FakeWindow> open = app.main;
  FakeWindow& window = *open;
  service.on_window_ready(window);
  service.on_window_event(window, {WindowEvent::Kind::Moved, {}, {100, 50}});
  // This second move pushes 100, 50 into prev_x and prev_y, which is where the saved file gets
  // them.
  service.on_window_event(window, {WindowEvent::Kind::Moved, {}, {300, 200}});
  service.on_window_event(window, {WindowEvent::Kind::Resized, {1000, 700}, {}});
  // The close request reads the window itself: its position wins, the previous one stays.
  window.position = {310, 210};
  window.size = {1000, 700};
  service.on_window_event(window, {WindowEvent::Kind::CloseRequested, {}, {}});
  window.position = {0, 0};  // what the window does after its close no longer counts
  app.main.reset();          // closed
  service.on_exit();

  EXPECT_EQ(state_file()["main"], Json::parse(R"({"width": 1000, "height": 700, "x": 310,
      "y": 210, "prev_x": 100, "prev_y": 50, "maximized": false, "visible": true,
      "decorated": true, "fullscreen": false})"));
}

TEST_F(WindowStateServiceGlue, PageOperationsAnswerUnderTheirNames) {
  struct Case {
    const char* operation;
    Json args;
    bool ok;
    Json body;
  };
  // The order matters: restoring "main" puts a record into the cache, and the save that comes last
  // writes it.
  const Case cases[] = {
      {"window_state.filename", Json::object(), true, ".window-state.json"},
      {"window_state.restore_state", {{"label", "main"}, {"flags", 63}}, true, nullptr},
      {"window_state.restore_state",
       {{"label", "other"}, {"flags", 63}},
       false,
       "no window with the label \"other\""},
      {"window_state.save_window_state", {{"flags", 63}}, true, nullptr},
  };
  // Equal sizes mean that an operation added to the contract without a handler, or a handler
  // without a contract entry, is noticed.
  ASSERT_EQ(service.operations.size(), contract::kWindowStateOperations.size());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    auto handler = service.operations.find(c.operation);
    ASSERT_NE(handler, service.operations.end());
    bridge::InvokeRequest request;
    request.command = c.operation;
    request.args = c.args;
    std::optional<bridge::Answer> answer;
    handler->second(request, [&](bridge::Answer a) { answer = std::move(a); });
    // The answer has to arrive before the handler returns, since nothing here waits for it.
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->ok, c.ok);
    EXPECT_EQ(answer->body, c.body);
  }
  EXPECT_EQ(state_file()["main"]["width"], 1280);  // what the save read from the window
}

}  // namespace
}  // namespace quellon::windowstate
