/*
 * Checks that the main thread is told from others and that debug builds abort on a wrong-thread
 * call.
 */
#include "common/main_thread.h"

#include <gtest/gtest.h>

#include <thread>

namespace quellon {
namespace {

TEST(MainThread, OnlyTheThreadThatRanMainPasses) {
  EXPECT_TRUE(on_main_thread());
  assert_main_thread("this test");  // returns
  bool elsewhere = true;
  std::thread([&] { elsewhere = on_main_thread(); }).join();
  EXPECT_FALSE(elsewhere);
#ifdef NDEBUG
  GTEST_SKIP() << "release builds do not check";
#else
  // This style runs the test program afresh for the death test, which suits a statement that
  // starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(std::thread([] { assert_main_thread("Window::set_inner_size"); }).join(),
               "Window::set_inner_size was called off the main thread");
#endif
}

}  // namespace
}  // namespace quellon
