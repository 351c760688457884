#include "common/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <set>

namespace quellon {
namespace {

using namespace std::chrono_literals;

// Many tasks share a few threads; each runs once.
TEST(TaskPool, RunsEveryTaskOnABoundedNumberOfThreads) {
  TaskPool pool(3);
  std::mutex mutex;
  std::set<std::thread::id> threads;
  std::latch done(200);
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(pool.submit([&](std::stop_token) {
                      std::lock_guard lock(mutex);
                      threads.insert(std::this_thread::get_id());
                      done.count_down();
                    })
                    .ok());
  }
  done.wait();
  EXPECT_LE(threads.size(), 3u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

// At exit: the running task is told to stop and is waited for, the queued one never runs, and
// nothing is accepted afterwards.
TEST(TaskPool, StopCancelsWhatWaitsAndJoinsWhatRuns) {
  TaskPool pool(1);
  std::latch started(1);
  std::atomic<bool> running_finished{false}, queued_ran{false};
  ASSERT_TRUE(pool.submit([&](std::stop_token stop) {
                    started.count_down();
                    while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
                    std::this_thread::sleep_for(20ms);
                    running_finished = true;
                  })
                  .ok());
  ASSERT_TRUE(pool.submit([&](std::stop_token) { queued_ran = true; }).ok());
  started.wait();

  pool.stop();
  EXPECT_TRUE(running_finished) << "stop() returned before the running task ended";
  EXPECT_FALSE(queued_ran);
  auto late = pool.submit([](std::stop_token) {});
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error(), "the shell is shutting down");
}

}  // namespace
}  // namespace quellon
