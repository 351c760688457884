#pragma once

#include "platform/app.h"
#include "platform/service.h"
#include "windowstate/window_state_service.h"

namespace quellon::windowstate {

// The window-state service as the application registers it, last of all: loads the state file at
// setup, restores each window when it is ready, follows its moves, resizes and close requests, and
// writes the file at exit. `state` and `app` outlive the application.
platform::Service make_window_state_service(WindowStateService& state, platform::App& app);

}  // namespace quellon::windowstate
