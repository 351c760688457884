#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "config/build_config.h"
#include "platform/url_launcher.h"
#include "view/context_menu.h"

namespace quellon::lib {

// Opens a child window of the shell on a URL.
using OpenChild = std::function<void(const std::string& url)>;

// A link the user opens in a new window, wherever it came from (the page's click handler, a
// frame, the context menu): a child window for the product's frontend, the system's handler for
// other allowed addresses, else nothing. `done` receives the outcome.
void open_new_window_link(std::string_view url, const config::BuildConfig& config,
                          platform::UrlLauncher& launcher, const OpenChild& open_child,
                          platform::UrlLauncher::Done done);

// Where open_new_window_link sends `url`, for the context menu's link items.
view::LinkDestination link_destination(std::string_view url, const config::BuildConfig& config);

}  // namespace quellon::lib
