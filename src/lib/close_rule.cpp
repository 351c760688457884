#include "lib/close_rule.h"

#include "common/log.h"

namespace quellon::lib {

bool apply_close_rule(std::string_view label, platform::App& app,
                      const background::SettingsStore& settings) {
  const bool background = settings.read_background_enabled();
  log::debug(QUELLON_LOG_DOMAIN, [&] {
    return "close request for " + std::string(label) +
           (background ? ": hidden (background mode on)" : ": closing");
  });
  if (!background) return false;
  if (auto window = app.window(label)) (void)window->hide();
  return true;
}

}  // namespace quellon::lib
