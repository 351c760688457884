#include "view/work_area_fit.h"

#include <gtest/gtest.h>

namespace quellon::view {
namespace {

TEST(WorkAreaFit, ASizeLargerThanTheWorkAreaShrinksToItWithItsFrame) {
  struct Case {
    Size content, work_area, frame, fitted;
  };
  for (const Case& c : {
           Case{{960, 640}, {1600, 1000}, {2, 30}, {960, 640}},  // fits: unchanged
           Case{{960, 640}, {1093, 614}, {2, 30}, {960, 584}},   // 1366x768 at 125 %, a panel
           Case{{960, 640}, {800, 560}, {0, 0}, {800, 560}},
           Case{{960, 640}, {0, 0}, {2, 30}, {960, 640}},  // work area unknown
           Case{{960, 640}, {10, 20}, {20, 40}, {1, 1}},
       }) {
    EXPECT_EQ(fit_in_work_area(c.content, c.work_area, c.frame), c.fitted)
        << c.work_area.width << "x" << c.work_area.height;
  }
}

TEST(WorkAreaFit, ANewWindowTakesThePagesSizeOrTheDefaultWithinTheWorkArea) {
  struct Case {
    Size requested, work_area, size;
  };
  for (const Case& c : {
           Case{{480, 360}, {1600, 1000}, {480, 360}},
           Case{{0, 0}, {1600, 1000}, {1000, 720}},       // no size asked for
           Case{{480, 0}, {1600, 1000}, {480, 720}},      // only a width
           Case{{-5, 360}, {1600, 1000}, {1000, 360}},    // a width that is none
           Case{{5000, 5000}, {1600, 970}, {1600, 970}},  // more than the screen
           Case{{0, 0}, {800, 560}, {800, 560}},          // the default on a small screen
           Case{{5000, 360}, {0, 0}, {5000, 360}},        // work area unknown
       }) {
    EXPECT_EQ(new_window_size(c.requested, c.work_area), c.size)
        << c.requested.width << "x" << c.requested.height;
  }
}

}  // namespace
}  // namespace quellon::view
