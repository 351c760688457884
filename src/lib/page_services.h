#pragma once

#include "config/build_config.h"
#include "lib/new_window_links.h"
#include "platform/service.h"
#include "platform/url_launcher.h"

namespace quellon::lib {

// The native notification service: its page script backs the page's Notification interface.
// The access policy grants none of its operations, so the page posts notifications through
// "show-native-notification" only.
platform::Service make_notification_service();

// The link opener: its page script turns clicks on new-window links into "opener.open_url",
// which follows the new-window link rule (open_new_window_link) and refuses what it does not
// open.
platform::Service make_link_opener_service(const config::BuildConfig& config,
                                           platform::UrlLauncher& launcher, OpenChild open_child);

}  // namespace quellon::lib
