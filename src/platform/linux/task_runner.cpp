/*
 * Runs each task on its own detached thread, which nobody can join.
 */
#include "platform/linux/task_runner.h"

#include <thread>

namespace quellon::platform::linux_backend {

void spawn_task(std::function<void()> task) {
  std::thread(std::move(task)).detach();
}

}  // namespace quellon::platform::linux_backend
