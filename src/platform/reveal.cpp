#include "platform/reveal.h"

#include "config/build_config.h"

namespace quellon::platform {

bool reveal_main_window(App& app) {
  auto window = app.window(config::kMainWindowLabel);
  if (!window) return false;
  (void)window->show();
  (void)window->focus();
  return true;
}

}  // namespace quellon::platform
