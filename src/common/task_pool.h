#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "common/result.h"

namespace quellon {

// Worker threads for the work that must not block the main thread, at most `max_threads` of
// them, started as work arrives. Each task is told through its stop token when the pool stops.
class TaskPool {
 public:
  using Task = std::function<void(std::stop_token)>;

  explicit TaskPool(size_t max_threads);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Fails, without running the task, once the pool has stopped or when not even one worker thread
  // can be started.
  Status<> submit(Task task);

  // Drops the tasks that have not started, asks the running ones to stop and waits for them.
  void stop();

 private:
  void work();

  const size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  std::vector<std::thread> workers_;
  size_t idle_ = 0;
  bool stopping_ = false;
  std::stop_source stop_;
};

}  // namespace quellon
