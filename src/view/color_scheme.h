#pragma once

#include <cstdint>
#include <optional>

namespace quellon::view {

// The desktop's org.freedesktop.appearance color-scheme (0 no preference, 1 dark, 2 light) as
// the page's prefers-color-scheme: dark or light, or nullopt to follow the GTK theme.
std::optional<bool> dark_style_from_color_scheme(uint32_t color_scheme);

}  // namespace quellon::view
