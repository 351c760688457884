#pragma once

#include <glib.h>

#include <functional>

namespace quellon::backend {

// Runs `task` on the GLib main context: at once on the main thread, else from the main loop.
// Tasks posted from other threads once the loop has ended are dropped.
void run_on_main(std::function<void()> task);

// Runs `task` from the main loop once it is idle at `priority`; never at once.
void run_when_idle(std::function<void()> task, int priority = G_PRIORITY_DEFAULT);

// Called by the main thread when the main loop has returned for good.
void end_main_loop();

}  // namespace quellon::backend
