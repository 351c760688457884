#pragma once

#include <optional>
#include <string>

#include "platform/app.h"

namespace quellon::platform {

// Brings the main window forward: show, then focus (which un-minimises it), their outcomes
// ignored; no size or position change. `activation_token` is what the desktop handed over with
// the request (a launcher's activation token or startup id, a notification server's token), so
// that the focus is granted. False when there is no main window. Safe from any thread.
bool reveal_main_window(App& app, std::optional<std::string> activation_token = std::nullopt);

}  // namespace quellon::platform
