#include "view/work_area_fit.h"

#include <algorithm>

namespace quellon::view {
namespace {

int fit(int content, int work_area, int frame) {
  if (work_area <= 0) return content;
  return std::max(1, std::min(content, work_area - std::max(0, frame)));
}

}  // namespace

Size fit_in_work_area(Size content, Size work_area, Size frame) {
  return {fit(content.width, work_area.width, frame.width),
          fit(content.height, work_area.height, frame.height)};
}

}  // namespace quellon::view
