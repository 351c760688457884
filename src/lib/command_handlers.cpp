/*
 * Builds the set of closures through which the router reaches the command modules, each binding
 * the configuration and platform objects its command needs. Those objects are captured by
 * reference and must outlive the returned handlers, while the proxy lookup is copied into both
 * update closures, so the argument itself need only last for this call.
 */
#include "lib/command_handlers.h"

#include <string>
#include <vector>

#include "commands/open_external_url.h"
#include "contract/event_names.h"
#include "notifications/show_notification.h"
#include "update/client/update_commands.h"

namespace quellon::lib {

commands::Router::Handlers command_handlers(const config::BuildConfig& config, platform::App& app,
                                            platform::UrlLauncher& launcher,
                                            platform::NotificationCenter& notifications,
                                            const update::ProxyLookup& proxy) {
  commands::Router::Handlers handlers;
  handlers.open_external_url = [&config, &launcher](const std::string& url,
                                                    commands::Router::Reply reply) {
    commands::open_external_url(url, config.product_domain, launcher, std::move(reply));
  };
  handlers.show_native_notification = [&config, &notifications](const Json& request,
                                                                commands::Router::Reply reply) {
    return notifications::show_native_notification(request, config.office_host, notifications,
                                                   std::move(reply));
  };
  // The stop token is taken by value and moved on, so the check can be told to stop through it.
  handlers.check_for_update = [&config, proxy](std::stop_token stop) {
    return update::check_for_update_command(config, std::move(stop), proxy);
  };
  // The installer gets the restart and the progress reports as callbacks, so it needs no access to
  // the app itself. The result of emitting a progress event is discarded: a failed emit does not
  // end the installation.
  handlers.install_update =
      [&config, &app, proxy](const std::string& expected,
                             const std::stop_token& stop) -> std::optional<contract::CommandError> {
    return update::install_update_command(
        expected, config,
        [&app](std::vector<std::string> environment) { app.restart(std::move(environment)); },
        [&app](const Json& progress) {
          (void)app.events().emit(contract::kUpdateProgressEvent, progress);
        },
        stop, proxy);
  };
  return handlers;
}

}  // namespace quellon::lib
