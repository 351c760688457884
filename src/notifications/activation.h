#pragma once

#include <string>
#include <string_view>

#include "platform/app.h"
#include "platform/notification_center.h"

namespace quellon::notifications {

// What a click on a notification does: the link it carries passes the link rule again (so a
// notification posted by other means cannot hand the page an off-site link), the main window
// is shown and focused, and the page receives "desktop-notification-link" with the in-app link.
// Every other response, an unusable link or a missing main window does nothing. Safe from any
// thread.
void handle_activation(const platform::NotificationActivation& activation,
                       std::string_view office_host, platform::App& app);

// The listener the notification service calls, bound to the office host and the application.
platform::NotificationCenter::ActivationListener activation_listener(std::string office_host,
                                                                     platform::App& app);

}  // namespace quellon::notifications
