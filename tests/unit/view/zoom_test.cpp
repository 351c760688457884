/*
 * Checks the zoom steps, the repair of stored levels and the zoom keys. zoom_in and zoom_out go to
 * the neighbouring entry of a step list that runs from 0.5 to 3.0, sane_zoom brings a number into
 * that range, and shortcut_action turns key presses into the zoom actions.
 */
#include "view/zoom.h"

#include <gtest/gtest.h>

#include <limits>

#include "view/shortcuts.h"

namespace quellon::view {
namespace {

TEST(Zoom, StepsLikeABrowserAndStopsAtTheEnds) {
  struct Case {
    double from, in, out;
  };
  for (const Case& c : {
           Case{1.0, 1.1, 0.9},
           Case{0.9, 1.0, 0.8},
           Case{0.5, 0.67, 0.5},
           Case{3.0, 3.0, 2.5},
           Case{1.05, 1.1, 1.0},           // between steps: the neighbours
           Case{1.1000000001, 1.25, 1.0},  // a step read back through a float
           Case{10.0, 3.0, 2.5},           // out of range: clamped first
           Case{0.1, 0.67, 0.5},
           Case{std::numeric_limits<double>::quiet_NaN(), 1.1, 0.9},
       }) {
    // Starting from 10.0 the level first becomes 3.0, so zooming in stays at 3.0 and zooming out
    // gives 2.5. NaN counts as 1.0, which gives 1.1 and 0.9.
    EXPECT_DOUBLE_EQ(zoom_in(c.from), c.in) << c.from;
    EXPECT_DOUBLE_EQ(zoom_out(c.from), c.out) << c.from;
  }
}

TEST(Zoom, ALevelFromAFileStaysInRange) {
  EXPECT_DOUBLE_EQ(sane_zoom(1.25), 1.25);
  EXPECT_DOUBLE_EQ(sane_zoom(0.0), 0.5);
  EXPECT_DOUBLE_EQ(sane_zoom(1e300), 3.0);
  // Infinity is not clamped to the nearest end as the finite 1e300 is; it gives the default 1.0.
  EXPECT_DOUBLE_EQ(sane_zoom(std::numeric_limits<double>::infinity()), 1.0);
}

TEST(Zoom, KeysOnEveryKeyboardButNotTheTypedCharacters) {
  struct Case {
    KeyPress press;
    std::optional<ViewAction> action;
  };
  // Shift is accepted with "plus" but not with "0", so the modifiers are judged key by key.
  const Case cases[] = {
      {{"plus", true, true}, ViewAction::ZoomIn},  // Ctrl+Shift+= on a US keyboard
      {{"equal", true}, ViewAction::ZoomIn},
      {{"KP_Add", true}, ViewAction::ZoomIn},
      {{"minus", true}, ViewAction::ZoomOut},
      {{"KP_Subtract", true}, ViewAction::ZoomOut},
      {{"0", true}, ViewAction::ZoomReset},
      {{"KP_0", true}, ViewAction::ZoomReset},
      {{"plus"}, std::nullopt},    // typing a plus sign
      {{"KP_Add"}, std::nullopt},  // the keypad's plus in a text field
      {{"0", true, true}, std::nullopt},
      {{"plus", true, false, true}, std::nullopt},
      {{"minus", true, false, false, true}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shortcut_action(c.press), c.action)
        << c.press.key << " ctrl " << c.press.control << " shift " << c.press.shift;
}

}  // namespace
}  // namespace quellon::view
