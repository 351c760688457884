#include "lib/page_services.h"

#include <algorithm>

#include "bridge/args.h"
#include "bridge/page_scripts.h"
#include "config/access_policy.h"
#include "url/url.h"

namespace quellon::lib {

namespace {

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

platform::Service make_link_opener_service(platform::UrlLauncher& launcher) {
  platform::Service service;
  service.name = "opener";
  service.page_scripts = {std::string(bridge::link_opener_script())};
  service.operations[std::string(config::kOpenerOperation)] =
      [&launcher](const bridge::InvokeRequest& request, const bridge::Responder& respond) {
        using bridge::Answer;
        auto text = bridge::string_arg(request.args, "url", request.command);
        if (!text.ok()) return respond(Answer::failure(text.error()));
        auto url = url::parse(*text);
        if (!url) return respond(Answer::failure("not a URL: " + *text));
        const auto& allowed = config::kOpenerProtocols;
        if (std::find(allowed.begin(), allowed.end(), url->protocol()) == allowed.end())
          return respond(
              Answer::failure("the link opener does not open " + url->protocol() + " URLs"));
        launcher.open(url->href(), [respond](const Status<>& opened) {
          respond(opened.ok() ? Answer::success(nullptr) : Answer::failure(opened.error()));
        });
      };
  return service;
}

}  // namespace quellon::lib
