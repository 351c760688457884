#pragma once

#include "platform/app.h"

namespace quellon::background {

// Brings the main window forward: show, then focus, outcomes ignored. No un-minimise, no size or
// position change. Safe from any thread.
void reveal_main_window(platform::App& app);

}  // namespace quellon::background
