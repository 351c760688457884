#pragma once

#include <functional>

namespace quellon::platform::linux_backend {

// Runs `task` on the GLib main context (at once when already there).
void run_on_main(std::function<void()> task);

}  // namespace quellon::platform::linux_backend
