/*
 * Reports only whether the main window was found, so a failed show or focus still returns true.
 */
#include "platform/reveal.h"

#include <utility>

#include "config/build_config.h"

namespace quellon::platform {

bool reveal_main_window(App& app, std::optional<std::string> activation_token) {
  auto window = app.window(config::kMainWindowLabel);
  if (!window) return false;
  (void)window->show();
  (void)window->focus(std::move(activation_token));
  return true;
}

}  // namespace quellon::platform
