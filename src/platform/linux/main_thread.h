#pragma once

#include <glib.h>

#include <functional>

namespace quellon::platform::linux_backend {

// Runs `task` on the GLib main context (at once when already there).
void run_on_main(std::function<void()> task);

// Runs `task` from the main loop once it is idle at `priority`; never at once.
void run_when_idle(std::function<void()> task, int priority = G_PRIORITY_DEFAULT);

}  // namespace quellon::platform::linux_backend
