#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fake_window.h"
#include "platform/app.h"

namespace quellon::fakes {

// An application whose only window is "main" (none while `main` is null). What it is asked goes
// to one ordered `log`: "emit <event> <payload>", "exit <code>" and the main window's changes.
class FakeApp final : public platform::App, public platform::EventEmitter {
 public:
  struct Emitted {
    std::string event;
    Json payload;
  };

  FakeApp();
  FakeApp(const FakeApp&) = delete;
  FakeApp& operator=(const FakeApp&) = delete;

  std::shared_ptr<FakeWindow> main;
  std::vector<std::string> log;
  std::vector<Emitted> emitted;
  bool emit_fails = false;
  bool loop_running = true;  // else request_exit fails

  std::shared_ptr<platform::Window> window(std::string_view label) override;
  platform::EventEmitter& events() override { return *this; }
  Status<> emit(std::string_view event, const Json& payload) override;
  Status<> request_exit(int code) override;
  [[noreturn]] void exit_now(int code) override;
  [[noreturn]] void restart(std::vector<std::string> environment) override;
  void post_to_main(std::function<void()> task) override { task(); }
};

}  // namespace quellon::fakes
