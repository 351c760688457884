#pragma once

#include <optional>
#include <string>

namespace quellon::view {

enum class ViewAction {
  Reload,
  ReloadBypassingCache,
  Quit,
  GoBack,
  GoForward,
  CloseWindow,
  ZoomIn,
  ZoomOut,
  ZoomReset,
};

// A key as the keyboard layout produced it: `key` is the key's name with letters in lower case
// ("r", "F5", "Left", "plus"), the flags the modifiers held with it.
struct KeyPress {
  std::string key;
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
};

// The window's own keys; anything else goes on to the page.
std::optional<ViewAction> shortcut_action(const KeyPress& press);

}  // namespace quellon::view
