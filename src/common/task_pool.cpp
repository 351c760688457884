/*
 * Runs submitted tasks on worker threads that share one queue under one mutex. submit() queues a
 * task and may start a worker, work() takes tasks in order and runs them unlocked, and stop() ends
 * the pool for good.
 */
#include "common/task_pool.h"

#include <system_error>

namespace quellon {

TaskPool::TaskPool(size_t max_threads) : max_threads_(max_threads) {}

TaskPool::~TaskPool() {
  stop();
}

Status<> TaskPool::submit(Task task) {
  std::lock_guard lock(mutex_);
  if (stopping_) return fail("the shell is shutting down");
  queue_.push_back(std::move(task));
  // An idle worker may already be due for an earlier task: with one idle and two queued, 1 < 2
  // starts another thread.
  if (idle_ < queue_.size() && workers_.size() < max_threads_) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error& error) {
      // The workers that exist take the task in turn; with none, nothing would.
      if (workers_.empty()) {
        queue_.pop_back();
        return fail(std::string("cannot start a worker thread: ") + error.what());
      }
    }
  }
  wake_.notify_one();
  return Ok{};
}

void TaskPool::stop() {
  std::vector<std::thread> workers;
  std::deque<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(queue_);
    workers.swap(workers_);
  }
  stop_.request_stop();
  wake_.notify_all();
  // Joined without the mutex, which the workers need to see `stopping_` and leave. A task must not
  // call stop(): its thread would join itself.
  for (auto& worker : workers) worker.join();
}

void TaskPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (stopping_) return;
    Task task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task(stop_.get_token());
    task = nullptr;  // what the task holds goes before the next one starts
    lock.lock();
  }
}

}  // namespace quellon
