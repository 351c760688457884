#pragma once

namespace quellon::view {

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// The window's content size (its minimum or its first size) made to fit, with the frame around
// it, in the monitor's work area: a minimum larger than a small screen would cut the window off.
// An unknown (empty) work area leaves the size as it is.
Size fit_in_work_area(Size content, Size work_area, Size frame);

// A new window's content size: what the page asked for (window.open's width and height), a
// default where it asked for none, within the work area.
Size new_window_size(Size requested, Size work_area);

}  // namespace quellon::view
