#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

namespace quellon::backend {

// A main-loop timeout that runs once; starting it again replaces the pending run, and it is
// cancelled with its owner. Main thread only.
class OneShotTimer {
 public:
  OneShotTimer() = default;
  ~OneShotTimer() { cancel(); }
  OneShotTimer(const OneShotTimer&) = delete;
  OneShotTimer& operator=(const OneShotTimer&) = delete;

  void start(std::chrono::milliseconds delay, std::function<void()> task);
  void cancel();
  bool active() const { return source_ != 0; }

 private:
  static gboolean on_timeout(gpointer self);
  guint source_ = 0;
  std::function<void()> task_;
};

}  // namespace quellon::backend
