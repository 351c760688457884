#include "backend/gtk/glib/main_thread.h"

#include <atomic>

#include "common/main_thread.h"

namespace quellon::backend {
namespace {

std::atomic<bool> loop_ended{false};

// The one way a task crosses into the main loop: owned by the source, run once, then freed.
using Task = std::function<void()>;

gboolean run_task(gpointer task) {
  if (!loop_ended) (*static_cast<Task*>(task))();
  return G_SOURCE_REMOVE;
}

void free_task(gpointer task) {
  delete static_cast<Task*>(task);
}

}  // namespace

void run_on_main(Task task) {
  if (on_main_thread()) return task();
  // Never g_main_context_invoke here: once the loop has let go of the context, another thread
  // can acquire it and would run the task itself, against windows the main thread is tearing
  // down.
  if (loop_ended) return;
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new Task(std::move(task)), free_task);
}

void run_when_idle(Task task, int priority) {
  g_idle_add_full(priority, run_task, new Task(std::move(task)), free_task);
}

void end_main_loop() {
  loop_ended = true;
}

}  // namespace quellon::backend
