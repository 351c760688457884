#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace quellon::platform {

// The extra entries posted with a notification and handed back when the user responds.
using NotificationData = std::map<std::string, Json>;

// A button of a notification, beside the click on the notification itself.
struct NotificationAction {
  std::string id;  // reported as the activation's action_id
  std::string label;
};

struct Notification {
  std::string title;
  std::string body;  // plain text
  NotificationData extra;
  std::vector<NotificationAction> actions = {};
};

// One user response as the notification service reports it.
struct NotificationActivation {
  std::string action_id;  // "tap": the user clicked the notification itself; else an action's id
  std::optional<std::string> input;
  std::optional<NotificationData> data;  // the extra entries of the notification
  // What the desktop handed over so that a window raised in answer may take the focus.
  std::optional<std::string> activation_token = std::nullopt;
};

// The system's notification service. It keeps each notification's extra entries until the user
// responds to it.
class NotificationCenter {
 public:
  using ActivationListener = std::function<void(const NotificationActivation&)>;
  using Posted = std::function<void(Result<uint32_t>)>;

  virtual ~NotificationCenter() = default;

  // Posts without waiting for the user or blocking the caller. `posted` receives, on the calling
  // thread's main loop, the service's id for the notification, or the service's own message text
  // when it refuses, cannot be reached or does not answer in time.
  virtual void post(const Notification& notification, Posted posted) = 0;

  // Called once for every response the service reports, possibly on another thread.
  virtual void set_activation_listener(ActivationListener listener) = 0;
};

}  // namespace quellon::platform
