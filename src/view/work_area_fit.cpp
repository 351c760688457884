#include "view/work_area_fit.h"

#include <algorithm>

namespace quellon::view {
namespace {

// A window.open without a size, and a link, get this much of the screen at most.
constexpr Size kNewWindowDefault{1000, 720};

int fit(int content, int work_area, int frame) {
  if (work_area <= 0) return content;
  return std::max(1, std::min(content, work_area - std::max(0, frame)));
}

}  // namespace

Size fit_in_work_area(Size content, Size work_area, Size frame) {
  return {fit(content.width, work_area.width, frame.width),
          fit(content.height, work_area.height, frame.height)};
}

Size new_window_size(Size requested, Size work_area) {
  Size wanted{requested.width > 0 ? requested.width : kNewWindowDefault.width,
              requested.height > 0 ? requested.height : kNewWindowDefault.height};
  return fit_in_work_area(wanted, work_area, {});
}

}  // namespace quellon::view
