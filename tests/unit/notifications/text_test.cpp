#include "notifications/text.h"

#include <gtest/gtest.h>

#include <string>

namespace quellon::notifications {
namespace {

TEST(NormalizeText, CollapsesEveryWhiteSpaceRunToOneSpace) {
  struct {
    std::string input;
    std::string expected;
  } cases[] = {
      {"  Hello\n\tworld  ", "Hello world"},
      {"a\x0B\x0C\r b", "a b"},
      {"a\xC2\x85"
       "b\xC2\xA0"
       "c",
       "a b c"},  // U+0085, U+00A0
      {"a\xE1\x9A\x80"
       "b\xE2\x80\x80\xE2\x80\x8A"
       "c",
       "a b c"},  // U+1680, U+2000, U+200A
      {"a\xE2\x80\xA8"
       "b\xE2\x80\xA9"
       "c",
       "a b c"},  // U+2028, U+2029
      {"a\xE2\x80\xAF"
       "b\xE2\x81\x9F"
       "c\xE3\x80\x80"
       "d",
       "a b c d"},  // U+202F, U+205F, U+3000
      // Not White_Space: zero-width space and the zero-width non-joiner stay.
      {"a\xE2\x80\x8B"
       "b\xE2\x80\x8C"
       "c",
       "a\xE2\x80\x8B"
       "b\xE2\x80\x8C"
       "c"},
      {"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85  \xD8\xAF\xD9\x86\xDB\x8C\xD8\xA7",
       "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD8\xAF\xD9\x86\xDB\x8C\xD8\xA7"},
      {" \t\n\xE3\x80\x80 ", ""},
      {"", ""},
      {"bad\xFF"
       "byte",
       "bad\xEF\xBF\xBD"
       "byte"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(normalize_text(c.input, 120), c.expected) << testing::PrintToString(c.input);
}

TEST(NormalizeText, KeepsTheFirstScalarValuesWithoutEllipsis) {
  EXPECT_EQ(normalize_text(std::string(200, 'x'), 120), std::string(120, 'x'));
  // Counted in scalar values, not bytes: 150 two-byte letters keep 120 letters (240 bytes).
  std::string persian;
  for (int i = 0; i < 150; ++i) persian += "\xD8\xA8";
  std::string expected;
  for (int i = 0; i < 120; ++i) expected += "\xD8\xA8";
  EXPECT_EQ(normalize_text(persian, 120), expected);
  // The joining space counts, and a cut never ends on it.
  EXPECT_EQ(normalize_text("ab   cd", 3), "ab ");
  EXPECT_EQ(normalize_text("ab   cd", 2), "ab");
  EXPECT_EQ(normalize_text("\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 1), "\xF0\x9F\x98\x80");
}

TEST(TrimWhiteSpace, TrimsOnlyTheEnds) {
  EXPECT_EQ(trim_white_space("\xE3\x80\x80 a  b\n"), "a  b");
  EXPECT_EQ(trim_white_space(" \xC2\xA0 "), "");
}

}  // namespace
}  // namespace quellon::notifications
