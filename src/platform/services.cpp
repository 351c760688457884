/*
 * Keeps the registered services in a vector and walks it front to back for each call, skipping
 * hooks that a service left empty. Services have to be added before the call that should reach
 * them, since nothing is replayed for a later one.
 */
#include "platform/services.h"

namespace quellon::platform {

void Services::add(Service service) {
  services_.push_back(std::move(service));
}

Status<> Services::set_up() {
  for (auto& service : services_) {
    if (!service.setup) continue;
    // An error returns from here at once; services already set up are not undone.
    QUELLON_TRY(service.setup());
  }
  return Ok{};
}

std::vector<std::string> Services::page_scripts() const {
  std::vector<std::string> scripts;
  for (const auto& service : services_)
    scripts.insert(scripts.end(), service.page_scripts.begin(), service.page_scripts.end());
  return scripts;
}

void Services::register_operations(bridge::RequestHandler& handler) const {
  for (const auto& service : services_)
    for (const auto& [name, operation] : service.operations)
      handler.register_operation(name, operation);
}

void Services::window_ready(Window& window) {
  for (auto& service : services_)
    if (service.on_window_ready) service.on_window_ready(window);
}

void Services::window_event(Window& window, const WindowEvent& event) {
  for (auto& service : services_)
    if (service.on_window_event) service.on_window_event(window, event);
}

void Services::exit() {
  // Concurrent callers wait until the hooks have finished. A hook must not call exit() itself, as
  // it would wait on its own run.
  std::call_once(exit_once_, [this] {
    for (auto& service : services_)
      if (service.on_exit) service.on_exit();
  });
}

}  // namespace quellon::platform
