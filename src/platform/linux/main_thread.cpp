#include "platform/linux/main_thread.h"

namespace quellon::platform::linux_backend {
namespace {

// The one way a task crosses into the main loop: owned by the source, run once, then freed.
using Task = std::function<void()>;

gboolean run_task(gpointer task) {
  (*static_cast<Task*>(task))();
  return G_SOURCE_REMOVE;
}

void free_task(gpointer task) {
  delete static_cast<Task*>(task);
}

}  // namespace

void run_on_main(Task task) {
  g_main_context_invoke_full(g_main_context_default(), G_PRIORITY_DEFAULT, run_task,
                             new Task(std::move(task)), free_task);
}

void run_when_idle(Task task, int priority) {
  g_idle_add_full(priority, run_task, new Task(std::move(task)), free_task);
}

}  // namespace quellon::platform::linux_backend
