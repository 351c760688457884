#include "backend/gtk/glib/one_shot_timer.h"

namespace quellon::backend {

void OneShotTimer::start(std::chrono::milliseconds delay, std::function<void()> task) {
  cancel();
  task_ = std::move(task);
  source_ = g_timeout_add(static_cast<guint>(delay.count()), &OneShotTimer::on_timeout, this);
}

void OneShotTimer::cancel() {
  if (source_ != 0) g_source_remove(source_);
  source_ = 0;
  task_ = nullptr;
}

gboolean OneShotTimer::on_timeout(gpointer data) {
  auto* self = static_cast<OneShotTimer*>(data);
  self->source_ = 0;
  // The task may start the timer again or destroy its owner.
  auto task = std::move(self->task_);
  task();
  return G_SOURCE_REMOVE;
}

}  // namespace quellon::backend
