/*
 * Turns a window's close request into a veto or a plain close, using the stored background setting
 * and the tray's state.
 */
#include "lib/close_rule.h"

#include "common/log.h"

namespace quellon::lib {

bool apply_close_rule(std::string_view label, platform::App& app,
                      const background::SettingsStore& settings, bool tray_shown) {
  const bool background = settings.read_background_enabled();
  log::debug(QUELLON_LOG_DOMAIN, [&] {
    return "close request for " + std::string(label) +
           (!background  ? ": closing"
            : tray_shown ? ": hidden (background mode on)"
                         : ": minimised (background mode on, no tray host)");
  });
  if (!background) return false;
  // The veto stands even if no window has this label or the call fails, since its result is
  // discarded.
  if (auto window = app.window(label)) (void)(tray_shown ? window->hide() : window->minimize());
  return true;
}

}  // namespace quellon::lib
