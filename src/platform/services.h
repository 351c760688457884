#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "bridge/request_handler.h"
#include "platform/service.h"

namespace quellon::platform {

// The application's services in registration order, and every call the backend makes into them.
// The backend decides when; this decides who and in which order.
class Services {
 public:
  void add(Service service);

  // Each service's setup in registration order; the first error stops the rest.
  Status<> set_up();
  // The services' page scripts, in registration order.
  std::vector<std::string> page_scripts() const;
  void register_operations(bridge::RequestHandler& handler) const;

  void window_ready(Window& window);
  void window_event(Window& window, const WindowEvent& event);
  // Runs the exit hooks once, whichever path asks first.
  void exit();

 private:
  std::vector<Service> services_;
  std::once_flag exit_once_;
};

}  // namespace quellon::platform
