#pragma once

#include "commands/router.h"
#include "config/build_config.h"
#include "platform/app.h"
#include "platform/notification_center.h"
#include "platform/url_launcher.h"
#include "update/client/http_client.h"

namespace quellon::lib {

// Connects the router's commands to the modules that do their work. Update requests go through
// the proxies `proxy` finds.
commands::Router::Handlers command_handlers(const config::BuildConfig& config, platform::App& app,
                                            platform::UrlLauncher& launcher,
                                            platform::NotificationCenter& notifications,
                                            const update::ProxyLookup& proxy);

}  // namespace quellon::lib
