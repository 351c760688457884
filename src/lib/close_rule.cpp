#include "lib/close_rule.h"

namespace quellon::lib {

bool apply_close_rule(std::string_view label, platform::App& app,
                      const background::SettingsStore& settings) {
  if (!settings.read_background_enabled()) return false;
  if (auto window = app.window(label)) (void)window->hide();
  return true;
}

}  // namespace quellon::lib
