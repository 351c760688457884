#include "view/color_scheme.h"

#include <gtest/gtest.h>

namespace quellon::view {
namespace {

TEST(ColorScheme, DarkLightOrTheTheme) {
  EXPECT_EQ(dark_style_from_color_scheme(1), true);
  EXPECT_EQ(dark_style_from_color_scheme(2), false);
  EXPECT_EQ(dark_style_from_color_scheme(0), std::nullopt);
  EXPECT_EQ(dark_style_from_color_scheme(7), std::nullopt);
}

}  // namespace
}  // namespace quellon::view
