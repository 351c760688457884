#pragma once

#include "platform/app.h"

namespace quellon::platform {

// Brings the main window forward: show, then focus, their outcomes ignored. No un-minimise, no
// size or position change. False when there is no main window. Safe from any thread.
bool reveal_main_window(App& app);

}  // namespace quellon::platform
