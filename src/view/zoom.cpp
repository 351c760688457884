#include "view/zoom.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quellon::view {
namespace {

constexpr std::array kSteps = {0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
// Levels that came through a file or a float conversion are a step within this.
constexpr double kSameStep = 0.001;

}  // namespace

double zoom_in(double level) {
  level = sane_zoom(level);
  for (double step : kSteps)
    if (step > level + kSameStep) return step;
  return kSteps.back();
}

double zoom_out(double level) {
  level = sane_zoom(level);
  for (auto step = kSteps.rbegin(); step != kSteps.rend(); ++step)
    if (*step < level - kSameStep) return *step;
  return kSteps.front();
}

double sane_zoom(double level) {
  if (!std::isfinite(level)) return kDefaultZoom;
  return std::clamp(level, kMinZoom, kMaxZoom);
}

}  // namespace quellon::view
