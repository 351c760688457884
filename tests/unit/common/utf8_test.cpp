#include "common/utf8.h"

#include <gtest/gtest.h>

namespace quellon {
namespace {

constexpr std::string_view kFffd = "\xEF\xBF\xBD";

std::string fffd(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += kFffd;
  return out;
}

TEST(Utf8, LossyConversionReplacesEachMaximalSubpart) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {"plain /home/user", "plain /home/user"},
      {"\xD9\x81\xD8\xA7\xDB\x8C\xD9\x84 \xE2\x80\x8C \xF0\x9F\x93\x84",
       "\xD9\x81\xD8\xA7\xDB\x8C\xD9\x84 \xE2\x80\x8C \xF0\x9F\x93\x84"},
      {"a\x80z", "a" + fffd(1) + "z"},
      {"\xE2\x82", fffd(1)},          // truncated at the end: one replacement
      {"\xE2\x82x", fffd(1) + "x"},   // truncated in the middle
      {"\xC0\xAF", fffd(2)},          // C0 never starts a sequence
      {"\xE0\x80\xAF", fffd(3)},      // overlong three-byte form
      {"\xED\xA0\x80", fffd(3)},      // surrogate
      {"\xF4\x90\x80\x80", fffd(4)},  // above U+10FFFF
      {"\xF0\x9F\x93", fffd(1)},      // four-byte sequence missing its last byte
      {"\xF5\x80", fffd(2)},
      // The Unicode Standard's worked example: a F1 80 80 E1 80 C2 b 80 c 80 BF d.
      {"a\xF1\x80\x80\xE1\x80\xC2"
       "b\x80"
       "c\x80\xBF"
       "d",
       "a" + fffd(3) + "b" + fffd(1) + "c" + fffd(2) + "d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    EXPECT_EQ(to_utf8_lossy(c.input), c.expected);
    EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected);
    EXPECT_TRUE(is_valid_utf8(c.expected));
  }
}

}  // namespace
}  // namespace quellon
