/*
 * Maps a key press to one of the window's actions by looking it up in a fixed table. A row matches
 * only when its key name and its control, shift and alt flags all equal those of the press, so
 * each accepted combination needs a row of its own. Nullopt tells the caller that the press is not
 * the window's.
 */
#include "view/shortcuts.h"

#include <array>
#include <string_view>

namespace quellon::view {
namespace {

struct Shortcut {
  std::string_view key;
  bool control;
  bool shift;
  bool alt;
  ViewAction action;
};

// Modifiers must match exactly: Ctrl+Alt+Left is the desktop's, not the page's history.
constexpr std::array kShortcuts = {
    Shortcut{"r", true, false, false, ViewAction::Reload},
    Shortcut{"r", true, true, false, ViewAction::ReloadBypassingCache},
    Shortcut{"F5", false, false, false, ViewAction::Reload},
    Shortcut{"F5", false, true, false, ViewAction::ReloadBypassingCache},
    Shortcut{"F5", true, false, false, ViewAction::ReloadBypassingCache},
    Shortcut{"q", true, false, false, ViewAction::Quit},
    Shortcut{"Left", false, false, true, ViewAction::GoBack},
    Shortcut{"Right", false, false, true, ViewAction::GoForward},
    Shortcut{"w", true, false, false, ViewAction::CloseWindow},
    // Plus is Shift+= on many layouts.
    Shortcut{"plus", true, false, false, ViewAction::ZoomIn},
    Shortcut{"plus", true, true, false, ViewAction::ZoomIn},
    Shortcut{"equal", true, false, false, ViewAction::ZoomIn},
    Shortcut{"KP_Add", true, false, false, ViewAction::ZoomIn},
    Shortcut{"minus", true, false, false, ViewAction::ZoomOut},
    Shortcut{"KP_Subtract", true, false, false, ViewAction::ZoomOut},
    Shortcut{"0", true, false, false, ViewAction::ZoomReset},
    Shortcut{"KP_0", true, false, false, ViewAction::ZoomReset},
    Shortcut{"KP_Insert", true, false, false, ViewAction::ZoomReset},  // keypad 0 without NumLock
};

}  // namespace

std::optional<ViewAction> shortcut_action(const KeyPress& press) {
  // The rows have no field for super, so without this test Super+Ctrl+R would reload.
  if (press.super) return std::nullopt;
  // The first match wins. Ctrl+Shift+R passes over the first row, whose shift is false, and takes
  // the second, ReloadBypassingCache.
  for (const auto& shortcut : kShortcuts) {
    if (shortcut.key == press.key && shortcut.control == press.control &&
        shortcut.shift == press.shift && shortcut.alt == press.alt)
      return shortcut.action;
  }
  return std::nullopt;
}

}  // namespace quellon::view
