#pragma once

#include <functional>
#include <string_view>

#include "common/json.h"
#include "common/result.h"
#include "contract/command_error.h"
#include "platform/notification_center.h"

namespace quellon::notifications {

// The extra entries every posted notification carries.
inline constexpr std::string_view kLinkEntry = "quellon_link";
inline constexpr std::string_view kNotificationIdEntry = "quellon_notification_id";

// "show-native-notification" for its argument "request". A failure returned is the decoder's
// description of a request it cannot read (the router words it as that argument's rejection),
// and `done` is not called. Otherwise `done` receives null once the service has taken the
// notification, InvalidNotification at once, or NotificationFailed with the service's message.
Status<> show_native_notification(const Json& request, std::string_view office_host,
                                  platform::NotificationCenter& center,
                                  std::function<void(Result<Json, contract::CommandError>)> done);

}  // namespace quellon::notifications
