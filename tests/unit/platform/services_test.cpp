/*
 * Checks that Services passes calls on to the registered services in the order they were added.
 * The fixture registers a, bare and b; the hooks of a and b append to one shared log, so comparing
 * it with the expected entries shows order and count together. Since bare leaves its hooks unset,
 * the calls also have to step over missing ones.
 */
#include "platform/services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_window.h"

namespace quellon::platform {
namespace {

// Three services that write what reaches them to one log; the middle one has no hooks at all.
class ServicesTest : public ::testing::Test {
 protected:
  ServicesTest() {
    services.add(recording("a"));
    Service bare;
    bare.name = "bare";
    services.add(std::move(bare));
    services.add(recording("b"));
  }

  Service recording(const std::string& name) {
    Service service;
    service.name = name;
    // The hooks capture this, since they use the fixture's log, and a copy of name, since the
    // parameter is gone by the time they run.
    service.setup = [this, name]() -> Status<> {
      log.push_back(name + " setup");
      // failing is read when setup runs, not at registration, so a test can set it after the
      // constructor has added the services. While it is empty, no setup fails.
      if (name == failing) return fail(name + " cannot start");
      return Ok{};
    };
    service.page_scripts = {name + "1", name + "2"};
    service.on_window_ready = [this, name](Window& w) {
      log.push_back(name + " ready " + w.label());
    };
    service.on_window_event = [this, name](Window&, const WindowEvent& event) {
      log.push_back(name + " event " + std::to_string(static_cast<int>(event.kind)));
    };
    service.on_exit = [this, name] { log.push_back(name + " exit"); };
    return service;
  }

  std::string failing;
  std::vector<std::string> log;
  Services services;
  fakes::FakeWindow window{"main"};
};

TEST_F(ServicesTest, EveryHookRunsInRegistrationOrderAndExitOnlyOnce) {
  ASSERT_TRUE(services.set_up().ok());
  EXPECT_EQ(services.page_scripts(), (std::vector<std::string>{"a1", "a2", "b1", "b2"}));
  services.window_ready(window);
  // Moved appears in the log as event 1, the numeric value of its kind, so reordering the enum
  // would change the expected entries.
  services.window_event(window, {WindowEvent::Kind::Moved, {}, {1, 2}});
  services.exit();
  services.exit();
  EXPECT_EQ(log, (std::vector<std::string>{"a setup", "b setup", "a ready main", "b ready main",
                                           "a event 1", "b event 1", "a exit", "b exit"}));
}

TEST_F(ServicesTest, TheFirstFailedSetupStopsTheRest) {
  failing = "a";
  auto set_up = services.set_up();
  ASSERT_FALSE(set_up.ok());
  EXPECT_EQ(set_up.error(), "a cannot start");
  EXPECT_EQ(log, std::vector<std::string>{"a setup"});
}

}  // namespace
}  // namespace quellon::platform
