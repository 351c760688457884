#pragma once

namespace quellon::view {

inline constexpr double kMinZoom = 0.5;
inline constexpr double kMaxZoom = 3.0;
inline constexpr double kDefaultZoom = 1.0;

// The next step up or down from `level` on a browser's scale (50 % .. 300 %); a level between
// steps goes to the neighbouring step, the ends stay.
double zoom_in(double level);
double zoom_out(double level);
// A level read from a file: inside the range, or the default when it is not a number.
double sane_zoom(double level);

}  // namespace quellon::view
