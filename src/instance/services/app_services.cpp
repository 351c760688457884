#include "instance/services/app_services.h"

#include <unistd.h>

#include <memory>

#include "contract/operation_names.h"
#include "instance/client/instance_client.h"
#include "instance/client/instance_message.h"
#include "instance/client/later_launch.h"
#include "instance/running/deep_link_service.h"
#include "instance/running/instance_listener.h"
#include "platform/reveal.h"

namespace quellon::instance {

platform::Service make_single_instance_service(platform::App& app, std::string identifier,
                                               std::vector<std::string> args) {
  // Filled in by setup, which runs once, on the main thread, before the loop.
  auto listener = std::make_shared<std::unique_ptr<SingleInstanceListener>>();

  platform::Service service;
  service.name = "single-instance";
  service.setup = [&app, listener, identifier = std::move(identifier),
                   args = std::move(args)]() -> Status<> {
    const std::string path = session_socket_path(identifier);
    switch (forward_or_claim(path, encode_message(current_directory(), args))) {
      case SetupOutcome::SecondInstance:
        // The running instance has the message; nothing of this process may outlive it.
        ::_exit(0);
      case SetupOutcome::FirstInstance:
        // A later launch's arguments and directory are not ours to act on: only reveal.
        *listener = std::make_unique<SingleInstanceListener>(
            path, [&app](const std::vector<std::string>&, const std::string&) {
              platform::reveal_main_window(app);
            });
        break;
      case SetupOutcome::NormalInstance:
        break;
    }
    return Ok{};
  };
  service.on_exit = [listener] {
    if (!*listener) return;
    // Stopped first, so no reveal races the shutdown of the windows.
    (*listener)->stop();
    (*listener)->remove_socket_file();
  };
  return service;
}

platform::Service make_deep_link_service(platform::App& app, OpenUrlsSource source) {
  auto deep_links = std::make_shared<DeepLinkService>();

  platform::Service service;
  service.name = "deep-link";
  service.setup = [&app, deep_links, source = std::move(source)]() -> Status<> {
    source([&app, deep_links](const std::vector<std::string>& uris) {
      deep_links->on_open_urls(uris, app.events());
    });
    return Ok{};
  };
  service.operations[std::string(contract::kDeepLinkGetCurrent)] =
      [deep_links](const bridge::InvokeRequest& request, const bridge::Responder& respond) {
        auto answer = deep_links->handle_page_operation(request.command, request.args);
        respond(answer.ok() ? bridge::Answer::success(*answer)
                            : bridge::Answer::failure(answer.error()));
      };
  return service;
}

}  // namespace quellon::instance
