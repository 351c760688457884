#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "contract/command_error.h"
#include "notifications/notification_request.h"

namespace quellon::notifications {

inline constexpr size_t kTitleMaxScalars = 120;
inline constexpr size_t kBodyMaxScalars = 260;

// What is handed to the notification service.
struct PreparedNotification {
  int32_t id;
  std::string title;
  std::string body;
  std::string link;             // the in-app link, posted as the extra entry "quellon_link"
  std::string notification_id;  // as received, posted as "quellon_notification_id"

  bool operator==(const PreparedNotification&) const = default;
};

// Cleans the texts, reduces the link (a missing or rejected one becomes "/notifications") and
// refuses a notification whose title, body or id is empty after cleaning.
Result<PreparedNotification, contract::CommandError> prepare_notification(
    const NativeNotificationRequest& request, std::string_view office_host);

}  // namespace quellon::notifications
