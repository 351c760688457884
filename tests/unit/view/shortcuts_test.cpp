/*
 * Checks shortcut_action, which maps one key press with its modifiers to a ViewAction or to
 * nothing. One table lists presses that must give an action, the other presses that must give
 * none, so a modifier too many or too few is noticed.
 */
#include "view/shortcuts.h"

#include <gtest/gtest.h>

namespace quellon::view {
namespace {

// Leaves the last KeyPress member false; the one press that needs it set is written out in braces.
KeyPress key(std::string name, bool control = false, bool shift = false, bool alt = false) {
  return {std::move(name), control, shift, alt, false};
}

TEST(Shortcuts, MapsTheWindowsKeys) {
  struct Case {
    KeyPress press;
    ViewAction action;
  };
  for (const Case& c : {
           Case{key("r", true), ViewAction::Reload},
           Case{key("F5"), ViewAction::Reload},
           Case{key("r", true, true), ViewAction::ReloadBypassingCache},
           Case{key("F5", false, true), ViewAction::ReloadBypassingCache},
           Case{key("q", true), ViewAction::Quit},
           Case{key("Left", false, false, true), ViewAction::GoBack},
           Case{key("Right", false, false, true), ViewAction::GoForward},
           Case{key("w", true), ViewAction::CloseWindow},
       }) {
    EXPECT_EQ(shortcut_action(c.press), c.action) << c.press.key;
  }
}

// Typing and the desktop's own combinations reach the page or the desktop untouched.
TEST(Shortcuts, LeavesOtherKeysAndExtraModifiersToThePage) {
  // Key names are compared with their case: "r" with control reloads, while "R" with control gives
  // nothing.
  for (const KeyPress& press : {
           key("r"),
           key("q"),
           key("w", true, true),
           key("q", true, false, true),
           key("Left"),
           key("Left", true, false, true),
           key("Left", false, true, true),
           key("R", true),
           key("F6"),
       }) {
    EXPECT_FALSE(shortcut_action(press).has_value()) << press.key;
  }
  EXPECT_FALSE(shortcut_action({"q", true, false, false, true}).has_value());
}

}  // namespace
}  // namespace quellon::view
