#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace quellon::windowstate {

// Held for the whole of a restore; event updates only try it, so the moves and resizes that a
// restore causes are not taken for the user's. A window may report such a move synchronously,
// from inside the restore on the same thread: the owner check makes that try fail cleanly
// instead of try-locking a mutex the thread already holds.
class RestoreGuard {
 public:
  void lock() {
    mutex_.lock();
    owner_.store(std::this_thread::get_id());
  }

  bool try_lock() {
    if (owner_.load() == std::this_thread::get_id()) return false;
    if (!mutex_.try_lock()) return false;
    owner_.store(std::this_thread::get_id());
    return true;
  }

  void unlock() {
    owner_.store(std::thread::id());
    mutex_.unlock();
  }

 private:
  std::mutex mutex_;
  std::atomic<std::thread::id> owner_;
};

}  // namespace quellon::windowstate
