// A screen whose work area is shorter than the window's minimum: the window fits in it.
#include <gtest/gtest.h>

#include "harness/desktop.h"
#include "harness/page_server.h"
#include "harness/shell_process.h"

namespace quellon::e2e {
namespace {

constexpr int kScreenWidth = 1024;  // QUELLON_E2E_SCREEN of this program
constexpr int kScreenHeight = 560;

TEST(SmallScreen, TheWindowFitsInAWorkAreaShorterThanItsMinimum) {
  PageServer server;
  ShellProcess shell;
  std::string window;
  ASSERT_TRUE(start_until_shown(shell, server, window));
  auto fits = [&] {
    auto inner = window_geometry(window);
    return inner && inner->y >= 0 && inner->y + inner->height <= kScreenHeight && inner->x >= 0 &&
           inner->x + inner->width <= kScreenWidth;
  };
  EXPECT_TRUE(wait_until(fits, 5s)) << *window_geometry(window);
  if (leg_session() == Session::X11) {
    auto frame = frame_placement(window);
    ASSERT_TRUE(frame);
    EXPECT_GE(frame->y, 0) << "the title bar stays on screen";
  }
}

}  // namespace
}  // namespace quellon::e2e
