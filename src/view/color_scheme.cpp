#include "view/color_scheme.h"

namespace quellon::view {

std::optional<bool> dark_style_from_color_scheme(uint32_t color_scheme) {
  if (color_scheme == 1) return true;
  if (color_scheme == 2) return false;
  return std::nullopt;  // no preference, or a value newer than this shell
}

}  // namespace quellon::view
