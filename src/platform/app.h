#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/events.h"
#include "platform/window.h"

namespace quellon::platform {

// The running application as the core sees it.
class App {
 public:
  virtual ~App() = default;

  // The window with this label that holds a webview of the same label, if it exists. Any thread.
  virtual std::shared_ptr<Window> window(std::string_view label) = 0;

  virtual EventEmitter& events() = 0;

  // Asks the event loop to exit with `code`; the exit handlers run before the process ends.
  // Fails when the request cannot reach the loop. Any thread.
  virtual Status<> request_exit(int code) = 0;

  // Runs the exit handlers now and ends the process with `code`.
  [[noreturn]] virtual void exit_now(int code) = 0;

  // Exits through the normal path and starts the installed executable again, with `environment`
  // ("NAME=value" entries) added to its environment. Does not return.
  [[noreturn]] virtual void restart(std::vector<std::string> environment) = 0;

  // Runs `task` on the main thread.
  virtual void post_to_main(std::function<void()> task) = 0;

  // The orderly exit that the tray and the page ask for: through the event loop when it can be
  // reached, else at once, with the same clean-up.
  void quit(int code) {
    if (!request_exit(code).ok()) exit_now(code);
  }
};

}  // namespace quellon::platform
