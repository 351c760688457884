#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace quellon::windowstate {

// Geometry in physical pixels and state of one window, as kept in the state file.
struct WindowStateRecord {
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t prev_x = 0;  // x before the most recent move: where a maximised window goes back to
  int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const WindowStateRecord&) const = default;

  // A record equal to the default counts as nothing saved.
  bool is_default() const { return *this == WindowStateRecord{}; }
};

// Window label -> record. Sorted, so the file lists labels in a stable order.
using StateCache = std::map<std::string, WindowStateRecord, std::less<>>;

}  // namespace quellon::windowstate
