#pragma once

#include <optional>
#include <string>

#include "common/json.h"
#include "common/result.h"

namespace quellon::notifications {

// The argument "request" of "show-native-notification".
struct NativeNotificationRequest {
  std::string notification_id;
  std::string title;
  std::string body;
  std::optional<std::string> link;

  bool operator==(const NativeNotificationRequest&) const = default;
};

// Accepts {"notificationId", "title", "body", "link"?} or an array of exactly those four values
// in that order. Fails with the decoder's description (e.g. "missing field `title`"), which the
// command wraps into the bridge's invalid-args text.
Result<NativeNotificationRequest> decode_notification_request(const Json& value);

}  // namespace quellon::notifications
