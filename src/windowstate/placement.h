#pragma once

#include <vector>

#include "platform/window.h"
#include "windowstate/window_state_record.h"

namespace quellon::windowstate {

// True when a monitor holds at least one corner of the record's rectangle (x, y, width, height).
// A monitor includes its left and top edge and excludes its right and bottom edge.
bool rectangle_on_monitors(const WindowStateRecord& record,
                           const std::vector<platform::MonitorArea>& monitors);

// Where a restore places the window: a maximised one goes back to where it was before the move
// that maximising caused, so that unmaximising lands there.
platform::PhysicalPosition restore_position(const WindowStateRecord& record);

}  // namespace quellon::windowstate
