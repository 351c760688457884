#pragma once

#include <string_view>

#include "background/settings_store.h"
#include "platform/app.h"

namespace quellon::lib {

// A close request for window `label`: with background mode on (read from its file now) the close
// is vetoed and the window hidden into the tray, or minimised while no status-area host shows
// the tray (`tray_shown` false), so that the desktop keeps it reachable; with it off the window
// closes. Returns whether to veto.
bool apply_close_rule(std::string_view label, platform::App& app,
                      const background::SettingsStore& settings, bool tray_shown);

}  // namespace quellon::lib
