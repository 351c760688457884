/*
 * Checks that parse_json bounds nesting depth, reports errors as plain text and agrees with the
 * library's own parser on valid input.
 */
#include "common/json.h"

#include <gtest/gtest.h>

#include <string>

namespace quellon {
namespace {

// Balanced brackets, so depth is the one thing that can make the text fail.
std::string nested_arrays(size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(ParseJson, RefusesNestingBeyondTheLimitInsteadOfExhaustingTheStack) {
  const std::string too_deep = "the JSON text nests deeper than 128 levels";
  // The limit itself is still accepted; one level more is refused.
  EXPECT_TRUE(parse_json(nested_arrays(kMaxJsonDepth)).ok());
  const auto refused = parse_json(nested_arrays(kMaxJsonDepth + 1));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), too_deep);

  // Found by fuzzing: members after a deeply nested one grow the object, which copied the nested
  // value recursively until the stack ran out.
  const auto deep_member = parse_json(R"({"x": )" + nested_arrays(200000) + R"(, "a": 1, "b": 2})");
  ASSERT_FALSE(deep_member.ok());
  EXPECT_EQ(deep_member.error(), too_deep);
}

TEST(ParseJson, KeepsTheReadersMessageWithoutItsTag) {
  struct Case {
    std::string text;
    std::string message_start;
  };
  // Columns count from 1: in the first text the closing brace, where a value was due, is character
  // 7.
  const Case cases[] = {
      {"{\"a\": }", "parse error at line 1, column 7: syntax error"},
      {"[1e999]", "number overflow parsing '1e999'"},
      {"\"\xff\"", "parse error at line 1, column 2: syntax error"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_json(c.text);
    ASSERT_FALSE(parsed.ok()) << c.text;
    // Matching from the first character shows that the library's bracketed exception tag has been
    // removed.
    EXPECT_TRUE(parsed.error().starts_with(c.message_start)) << parsed.error();
  }
  EXPECT_EQ(*parse_json(R"({"b": [1, {"c": null}], "a": true})"),
            Json::parse(R"({"b": [1, {"c": null}], "a": true})"));
}

}  // namespace
}  // namespace quellon
