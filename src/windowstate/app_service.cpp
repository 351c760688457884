/*
 * Connects a WindowStateService to the platform's service hooks: setup loads the cache, window
 * hooks and events are forwarded, and exit saves. Page operations are registered one by one under
 * their contract names, yet all go through a single handler that tells them apart by name. The
 * hooks hold references to the service and the application, not copies.
 */
#include "windowstate/app_service.h"

#include <string>

#include "contract/operation_names.h"

namespace quellon::windowstate {

platform::Service make_window_state_service(WindowStateService& state, platform::App& app) {
  windowstate::WindowLookup lookup = [&app](const std::string& label) { return app.window(label); };

  platform::Service service;
  service.name = "window-state";
  service.setup = [&state]() -> Status<> {
    // load() reports no failure, so a missing or damaged state file does not stop the setup; the
    // cache just starts empty.
    state.load();
    return Ok{};
  };
  service.on_window_ready = [&state](platform::Window& window) { state.on_window_ready(window); };
  service.on_window_event = [&state](platform::Window& window, const platform::WindowEvent& event) {
    switch (event.kind) {
      case platform::WindowEvent::Kind::Resized:
        return state.on_resized(window, event.size);
      case platform::WindowEvent::Kind::Moved:
        return state.on_moved(window, event.position);
      case platform::WindowEvent::Kind::CloseRequested:
        return state.on_close_requested(window);
    }
  };
  // Runs after the event loop has ended, while the windows that were not closed still exist.
  service.on_exit = [&state, lookup] { state.save_at_exit(lookup); };

  for (std::string_view name : contract::kWindowStateOperations) {
    // `name` is captured by value because the loop variable is gone when a request arrives.
    service.operations[std::string(name)] = [&state, lookup, name](
                                                const bridge::InvokeRequest& request,
                                                const bridge::Responder& respond) {
      auto answer = state.handle_page_operation(name, request.args, lookup);
      respond(answer.ok() ? bridge::Answer::success(std::move(*answer))
                          : bridge::Answer::failure(answer.error()));
    };
  }
  return service;
}

}  // namespace quellon::windowstate
