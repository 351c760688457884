/*
 * Checks parse_state_file, which turns the text of a state file into a StateCache or into nothing.
 * One valid record serves as the base: main_record wraps its members into a file, and many of the
 * rejection cases change a single member, so that the refusal can be put down to that change. The
 * result is all or nothing, so one bad record costs the good ones too.
 */
#include "windowstate/state_file.h"

#include <gtest/gtest.h>

#include <string>

namespace quellon::windowstate {
namespace {

// A "main" record whose members are `members`, for probing one key at a time.
std::string main_record(const std::string& members) {
  return R"({"main": {)" + members + "}}";
}

// The order of the members matters: "fullscreen" comes last, so cutting at the last comma removes
// just that member, and a value replaced by `with` has a comma after it.
const std::string kValidMembers =
    R"("width": 4294967295, "height": 1, "x": -2147483648, "y": 2147483647, )"
    R"("prev_x": -5, "prev_y": 6, "maximized": true, "visible": false, "decorated": false, )"
    R"("fullscreen": true)";

TEST(StateFile, ReadsRecordsAtTheLimitsOfTheirTypes) {
  auto cache = parse_state_file(main_record(kValidMembers));
  ASSERT_TRUE(cache.has_value());
  WindowStateRecord expected{4294967295u, 1,    -2147483648, 2147483647, -5,
                             6,           true, false,       false,      true};
  EXPECT_EQ(*cache, (StateCache{{"main", expected}}));
  // An empty object is a valid file without records, unlike empty text, which is refused.
  EXPECT_EQ(parse_state_file("{}"), StateCache{});
}

TEST(StateFile, RejectsTheWholeFileForAnyFlaw) {
  auto with = [](const std::string& key, const std::string& value) {
    // kValidMembers with one member's value replaced.
    std::string members = kValidMembers;
    // The opening quote in the search keeps "x" from matching inside "prev_x".
    auto at = members.find("\"" + key + "\": ");
    // The 4 covers two quotes, the colon and the space: "width" is found at 0, so its value starts
    // at 0 + 5 + 4 = 9.
    auto start = at + key.size() + 4;
    members.replace(start, members.find_first_of(",", start) - start, value);
    return main_record(members);
  };
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"not JSON", "{\"main\": "},
      {"empty file", ""},
      {"array at the top", "[]"},
      {"record not an object", R"({"main": [1, 2]})"},
      {"missing fullscreen", main_record(kValidMembers.substr(0, kValidMembers.rfind(',')))},
      {"width a string", with("width", "\"800\"")},
      {"width negative", with("width", "-1")},
      {"width above u32", with("width", "4294967296")},
      {"width fractional", with("width", "800.0")},
      {"x above i32", with("x", "2147483648")},
      {"prev_y below i32", with("prev_y", "-2147483649")},
      {"visible a number", with("visible", "1")},
      {"decorated null", with("decorated", "null")},
      {"one bad record among good ones", R"({"a": {)" + kValidMembers + R"(}, "b": {"width": 1}})"},
      // Found by fuzzing: a deeply nested member before others exhausted the stack.
      {"deeply nested member", R"({"x": )" + std::string(200000, '[') + std::string(200000, ']') +
                                   R"(, "main": {)" + kValidMembers + "}}"},
  };
  for (const auto& c : cases) {
    // The text is cut to 200 characters because the nested case is more than 400000 long.
    EXPECT_FALSE(parse_state_file(c.text).has_value()) << c.name << ": " << c.text.substr(0, 200);
  }
}

}  // namespace
}  // namespace quellon::windowstate
