/*
 * Checks how spelling_languages builds its list from a locale name: fa_IR and en_US come first,
 * then the locale's own language without its encoding and modifier, unless it is already listed or
 * the name gives no language, as with C, POSIX or an empty string.
 */
#include "view/spelling.h"

#include <gtest/gtest.h>

namespace quellon::view {
namespace {

TEST(Spelling, PersianAndEnglishAlwaysAndTheLocalesLanguageOnce) {
  using Languages = std::vector<std::string>;
  EXPECT_EQ(spelling_languages("de_DE.UTF-8@euro"), (Languages{"fa_IR", "en_US", "de_DE"}));
  EXPECT_EQ(spelling_languages("fa_IR.UTF-8"), (Languages{"fa_IR", "en_US"}));
  EXPECT_EQ(spelling_languages("en_US"), (Languages{"fa_IR", "en_US"}));
  EXPECT_EQ(spelling_languages("C.UTF-8"), (Languages{"fa_IR", "en_US"}));
  EXPECT_EQ(spelling_languages("POSIX"), (Languages{"fa_IR", "en_US"}));
  EXPECT_EQ(spelling_languages(""), (Languages{"fa_IR", "en_US"}));
}

}  // namespace
}  // namespace quellon::view
