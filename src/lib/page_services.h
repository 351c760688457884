#pragma once

#include "platform/service.h"
#include "platform/url_launcher.h"

namespace quellon::lib {

// The native notification service: its page script backs the page's Notification interface.
// The access policy grants none of its operations, so the page posts notifications through
// "show-native-notification" only.
platform::Service make_notification_service();

// The link opener: its page script turns clicks on new-window links into "opener.open_url",
// which opens http, https, mailto and tel URLs with the system's handler and refuses the rest.
platform::Service make_link_opener_service(platform::UrlLauncher& launcher);

}  // namespace quellon::lib
