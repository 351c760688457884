#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/service.h"

namespace quellon::instance {

// The single-instance service. Its setup forwards this launch (working directory and `args`) to
// a running instance and ends the process with code 0 at once, or claims the first-instance role
// and listens: each later launch then brings the main window forward. Its exit hook stops the
// listener and removes the socket file. The socket lives in $XDG_RUNTIME_DIR (else /tmp).
platform::Service make_single_instance_service(platform::App& app, std::string identifier,
                                               std::vector<std::string> args);

// Receives the URLs the desktop asks the application to open, on the main thread.
using OpenUrlsHandler = std::function<void(const std::vector<std::string>& uris)>;
// Starts the platform's source of opened URLs with the handler to call; called once, at setup.
using OpenUrlsSource = std::function<void(OpenUrlsHandler)>;

// The deep-link service: each delivery from `source` goes to the pages as one
// "deep-link://new-url" event; the page operation "deep_link.get_current" answers the latest
// list. It never reveals a window.
platform::Service make_deep_link_service(platform::App& app, OpenUrlsSource source);

}  // namespace quellon::instance
