#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bridge/request_handler.h"
#include "common/result.h"
#include "platform/window.h"

namespace quellon::platform {

struct WindowEvent {
  enum class Kind { Resized, Moved, CloseRequested };
  Kind kind;
  PhysicalSize size;          // Resized
  PhysicalPosition position;  // Moved
};

// A platform service as the application registers it. Every member is optional.
struct Service {
  std::string name;
  // Runs while the application is built, in registration order; an error stops the build.
  std::function<Status<>()> setup;
  // Added to every page of the main window after the bridge, in registration order.
  std::vector<std::string> page_scripts;
  // Page operations ("service.operation"), reached only through the access check.
  std::map<std::string, bridge::OperationHandler> operations;
  std::function<void(Window&)> on_window_ready;
  std::function<void(Window&, const WindowEvent&)> on_window_event;
  std::function<void()> on_exit;
};

}  // namespace quellon::platform
