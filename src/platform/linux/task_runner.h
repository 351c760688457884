#pragma once

#include <functional>

namespace quellon::platform::linux_backend {

// Runs `task` off the main thread; the long commands (update check and install) use it.
void spawn_task(std::function<void()> task);

}  // namespace quellon::platform::linux_backend
