#pragma once

#include <string_view>

#include "commands/command_error.h"
#include "common/json.h"
#include "common/result.h"
#include "platform/notification_center.h"

namespace quellon::notifications {

// The extra entries every posted notification carries.
inline constexpr std::string_view kLinkEntry = "quellon_link";
inline constexpr std::string_view kNotificationIdEntry = "quellon_notification_id";

// "show-native-notification" for its argument "request". The outer failure is the decoder's
// description of a request it cannot read (the router words it as that argument's rejection);
// otherwise the command answers null, InvalidNotification, or NotificationFailed with the
// service's message.
Result<Result<Json, commands::CommandError>> show_native_notification(
    const Json& request, std::string_view office_host, platform::NotificationCenter& center);

}  // namespace quellon::notifications
