#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "common/json.h"
#include "common/result.h"

namespace quellon::platform {

// The extra entries posted with a notification and handed back when the user responds.
using NotificationData = std::map<std::string, Json>;

struct Notification {
  std::string title;
  std::string body;  // plain text
  NotificationData extra;
};

// One user response as the notification service reports it.
struct NotificationActivation {
  std::string action_id;  // "tap": the user clicked the notification itself
  std::optional<std::string> input;
  std::optional<NotificationData> data;  // the extra entries of the notification
};

// The system's notification service. It keeps each notification's extra entries until the user
// responds to it.
class NotificationCenter {
 public:
  using ActivationListener = std::function<void(const NotificationActivation&)>;

  virtual ~NotificationCenter() = default;

  // Posts without waiting for the user. Answers the service's id for the notification, or the
  // service's own message text when it refuses or cannot be reached.
  virtual Result<uint32_t> post(const Notification& notification) = 0;

  // Called once for every response the service reports, possibly on another thread.
  virtual void set_activation_listener(ActivationListener listener) = 0;
};

}  // namespace quellon::platform
