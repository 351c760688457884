/*
 * Checks that the JSON text of an update manifest is read into a struct and that the right
 * download entry is then chosen for one fixed machine. The tests pass their text to
 * read_update_manifest, and two of them hand the result on to choose_platform_entry. Both calls
 * return a result whose value may be used only once ok() holds, so ASSERT guards it and ends the
 * test on failure. Malformed text fails in the first call, while a missing platform fails only in
 * the second.
 */
#include "update/client/manifest.h"

#include <gtest/gtest.h>

namespace quellon::update {
namespace {

// The lookup keys come from these values: first linux-x86_64-app, then linux-x86_64 without the
// installer kind. The fallback message below spells out both keys in that order, so the two
// constants must change together.
const Machine kMachine{.target = "linux", .arch = "x86_64", .installer_kind = "app"};
constexpr const char* kFallbackMessage =
    "None of the fallback platforms `[\"linux-x86_64-app\", \"linux-x86_64\"]` were found in the "
    "response `platforms` object";

// Both leading letters of "vv1.2.0" are dropped, the unknown member is skipped whatever its type,
// and the signature comes back as the same base64 text, not decoded.
TEST(Manifest, ReadsTheDynamicForm) {
  auto m = read_update_manifest(R"({"version": "vv1.2.0", "notes": "Fixes", "pub_date":
      "2025-01-15T08:05:00Z", "url": "https://dl.example/a.tar.gz", "signature": "c2ln",
      "unknown": [1, 2]})");
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(to_string(m->version), "1.2.0");
  EXPECT_EQ(m->notes, "Fixes");
  ASSERT_TRUE(m->pub_date);
  EXPECT_EQ(m->pub_date->hour, 8);
  auto entry = choose_platform_entry(*m, kMachine);
  ASSERT_TRUE(entry.ok());
  EXPECT_EQ(*entry, (PlatformEntry{"https://dl.example/a.tar.gz", "c2ln"}));
}

// A null in an optional field gives an empty optional and no type error, unlike the number given
// for `notes` in the error cases further down.
TEST(Manifest, NameStandsInForVersionAndOptionalFieldsMayBeNull) {
  auto m = read_update_manifest(
      R"({"name": "0.2.0", "notes": null, "pub_date": null, "url": "https://d/x", "signature": "s"})");
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(to_string(m->version), "0.2.0");
  EXPECT_FALSE(m->notes);
  EXPECT_FALSE(m->pub_date);
}

TEST(Manifest, StaticFormChoosesTheInstallerKindKeyFirst) {
  struct Case {
    const char* platforms;
    const char* expected_url;  // nullptr: the fallback message
  };
  // The first case offers both keys, so it fails if the plain key is tried first. The second has
  // only the plain key and writes the entry as a [url, signature] array. The third has entries for
  // another installer kind and another architecture, neither of which may be taken as a near
  // match.
  const Case cases[] = {
      {R"({"linux-x86_64-app": {"url": "https://d/kind", "signature": "s1"},
           "linux-x86_64": {"url": "https://d/plain", "signature": "s2"}})",
       "https://d/kind"},
      {R"({"linux-x86_64": ["https://d/array", "s2"]})", "https://d/array"},
      {R"({"linux-x86_64-deb": {"url": "https://d/deb", "signature": "s"},
           "linux-aarch64": {"url": "https://d/arm", "signature": "s"}})",
       nullptr},
      {"{}", nullptr},
  };
  for (const auto& c : cases) {
    // A top-level url/signature beside "platforms" is ignored.
    auto m = read_update_manifest(std::string(R"({"version": "1.0.0", "url": "https://d/top",
        "signature": "top", "platforms": )") +
                                  c.platforms + "}");
    // Reading must succeed even when `platforms` is empty or has no entry for this machine,
    // because the manifest itself is well formed.
    ASSERT_TRUE(m.ok()) << c.platforms << ": " << m.error();
    auto entry = choose_platform_entry(*m, kMachine);
    if (c.expected_url) {
      ASSERT_TRUE(entry.ok()) << c.platforms << ": " << entry.error();
      EXPECT_EQ(entry->url, c.expected_url);
    } else {
      ASSERT_FALSE(entry.ok()) << c.platforms;
      EXPECT_EQ(entry.error(), kFallbackMessage);
    }
  }
}

TEST(Manifest, ReadingErrorsNameTheProblem) {
  // The nested member stands before `url` and is balanced, so the text is valid JSON and only its
  // depth can be refused. The string needs a named variable because the table below keeps just the
  // c_str() pointer into it.
  const std::string deep_member = R"({"version": "1.0.0", "x": )" + std::string(200000, '[') +
                                  std::string(200000, ']') +
                                  R"(, "url": "https://d/x", "signature": "s"})";
  struct Case {
    const char* body;
    const char* message;  // exact, or a prefix when it ends with "..."
  };
  // Each body has one fault. In the parse error, the second line holds two spaces, "url" in
  // columns 3 to 7, the colon in 8 and a space in 9, so the stray brace is at column 10. Port
  // 99999 is above the limit of 65535, and 10e8501 is far above the largest double, about 1.8e308.
  const Case cases[] = {
      {R"({"version": "1.0.0", "signature": "s"})",
       "the `url` field was not set on the updater response"},
      {R"({"version": "1.0.0", "url": "https://d/x"})",
       "the `signature` field was not set on the updater response"},
      {R"({"version": "1.0.0", "pub_date": "2025-13-01T00:00:00Z", "url": "https://d/x",
           "signature": "s"})",
       "invalid value for `pub_date`: month 13 is out of range"},
      {R"({"version": 5, "url": "https://d/x", "signature": "s"})",
       "invalid type for `version`: expected a string, found number"},
      {R"({"url": "https://d/x", "signature": "s"})", "missing field `version`"},
      {R"({"version": "1.0", "url": "https://d/x", "signature": "s"})",
       "invalid semantic version \"1.0\"..."},
      {R"({"version": "1.0.0", "notes": 3, "url": "https://d/x", "signature": "s"})",
       "invalid type for `notes`: expected a string, found number"},
      {R"({"version": "1.0.0", "platforms": []})",
       "invalid type for `platforms`: expected an object, found array"},
      {R"({"version": "1.0.0", "platforms": {"linux-x86_64": ["https://d/x"]}})",
       "invalid length 1 for `platforms.linux-x86_64`: expected an array of 2 elements"},
      {R"({"version": "1.0.0", "platforms": {"linux-x86_64": {"url": "https://d/x"}}})",
       "missing field `signature` in `platforms.linux-x86_64`"},
      {R"({"version": "1.0.0", "url": "https://d:99999/x", "signature": "s"})",
       "invalid URL `https://d:99999/x`: ..."},
      {"[1, 2]", "invalid type for `the update manifest`: expected an object, found array"},
      {"{\"version\": \"1.0.0\",\n  \"url\": }", "parse error at line 2, column 10: ..."},
      // Found by fuzzing: a number beyond a double's range once escaped as an exception.
      {R"({"version": "1.0.0", "size": 10e8501})", "number overflow parsing '10e8501'"},
      // Found by fuzzing: a deeply nested member before others exhausted the stack.
      {deep_member.c_str(), "the JSON text nests deeper than 128 levels"},
  };
  for (const auto& c : cases) {
    auto m = read_update_manifest(std::string_view(c.body));
    ASSERT_FALSE(m.ok()) << c.body;
    const std::string_view expected(c.message);
    // Cutting the three dots leaves the prefix to compare, which keeps wording produced after that
    // point out of the test. A message that really ended in three dots could not be checked
    // exactly here.
    if (expected.ends_with("...")) {
      EXPECT_TRUE(m.error().starts_with(expected.substr(0, expected.size() - 3)))
          << c.body << ": " << m.error();
    } else {
      EXPECT_EQ(m.error(), expected) << c.body;
    }
  }
}

}  // namespace
}  // namespace quellon::update
