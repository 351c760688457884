/*
 * Builds two services that work through scripts in the pages. The notification one is a script
 * alone; the opener also answers a page operation by passing its URL to open_new_window_link and
 * turning the outcome into the answer.
 */
#include "lib/page_services.h"

#include "bridge/args.h"
#include "bridge/page_scripts.h"
#include "config/access_policy.h"
#include "contract/operation_names.h"

namespace quellon::lib {

namespace {

// The script is copied into the service, so the view need only last for this call.
platform::Service script_only_service(std::string name, std::string_view script) {
  platform::Service service;
  service.name = std::move(name);
  service.page_scripts = {std::string(script)};
  return service;
}

}  // namespace

platform::Service make_notification_service() {
  return script_only_service("notification", bridge::notification_script());
}

platform::Service make_link_opener_service(const config::BuildConfig& config,
                                           platform::UrlLauncher& launcher, OpenChild open_child) {
  platform::Service service;
  service.name = "opener";
  service.page_scripts = {std::string(bridge::link_opener_script())};
  // `config` and `launcher` are held by reference and must outlive the service; `open_child` is
  // owned by the closure.
  service.operations[std::string(contract::kOpenerOpenUrl)] =
      [&config, &launcher, open_child = std::move(open_child)](const bridge::InvokeRequest& request,
                                                               const bridge::Responder& respond) {
        using bridge::Answer;
        auto text = bridge::string_arg(request.args, "url", request.command);
        if (!text.ok()) return respond(Answer::failure(text.error()));
        // `respond` is captured by copy, so the answer can still be given if the outcome arrives
        // after this handler has returned.
        open_new_window_link(
            *text, config, launcher, open_child, [respond](const Status<>& opened) {
              respond(opened.ok() ? Answer::success(nullptr) : Answer::failure(opened.error()));
            });
      };
  return service;
}

}  // namespace quellon::lib
