/*
 * Geometry for putting a window back: a saved rectangle is tested corner by corner against the
 * displays, and one of the two recorded positions is chosen.
 */
#include "windowstate/placement.h"

#include <array>
#include <cstdint>

namespace quellon::windowstate {
namespace {

struct Point {
  int64_t x;
  int64_t y;
};

bool contains(const platform::MonitorArea& monitor, Point point) {
  int64_t left = monitor.position.x;
  int64_t top = monitor.position.y;
  // With monitors at x 0 and 1920, each 1920 wide, x = 1920 belongs to the second alone.
  return point.x >= left && point.x < left + monitor.size.width && point.y >= top &&
         point.y < top + monitor.size.height;
}

}  // namespace

bool rectangle_on_monitors(const WindowStateRecord& record,
                           const std::vector<platform::MonitorArea>& monitors) {
  // 64-bit, so that x + width cannot wrap.
  int64_t left = record.x;
  int64_t top = record.y;
  int64_t right = left + record.width;
  int64_t bottom = top + record.height;
  std::array<Point, 4> corners = {{{left, top}, {right, top}, {left, bottom}, {right, bottom}}};
  for (const auto& monitor : monitors) {
    for (Point corner : corners) {
      if (contains(monitor, corner)) return true;
    }
  }
  // An empty monitor list also ends here, and apply_record then leaves the position alone.
  return false;
}

platform::PhysicalPosition restore_position(const WindowStateRecord& record) {
  // on_moved keeps the position before the last move in prev_x and prev_y.
  if (record.maximized) return {record.prev_x, record.prev_y};
  return {record.x, record.y};
}

}  // namespace quellon::windowstate
