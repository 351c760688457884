/*
 * Checks parsing, printing and ordering of semantic versions. Most tests go through the helper
 * v(), which turns text into a SemVer and records a failure if the text is refused; the rejection
 * test calls parse_semver directly to see its error. The ordering tests walk chains sorted from
 * lowest to highest and compare neighbours, so a new entry must be inserted at its sorted place.
 */
#include "update/install/semver.h"

#include <gtest/gtest.h>

namespace quellon::update {
namespace {

// Uses EXPECT because the ASSERT macros work only in functions returning void. After a failed
// parse it returns a default SemVer instead of reading a value that is not there, so the calling
// test runs on but is already marked failed.
SemVer v(std::string_view text) {
  auto r = parse_semver(text);
  EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error());
  return r.ok() ? *r : SemVer{};
}

TEST(SemVer, ParsesAndPrintsBackTheSameText) {
  // 18446744073709551615 is 2^64 - 1, the largest number accepted; the rejection test uses the
  // next one up. Leading zeros survive in "007" because it is build metadata, and "0A" is legal
  // because it is not purely numeric.
  for (const char* text : {"0.1.5", "1.2.3-beta.1", "1.0.0-alpha-a.b-c.0+build.007",
                           "10.20.30+meta", "18446744073709551615.0.0", "1.0.0-0A.is.legal"}) {
    EXPECT_EQ(to_string(v(text)), text);
  }
  const SemVer parsed = v("1.2.3-rc.1+exp.sha.5114f85");
  EXPECT_EQ(parsed.major, 1u);
  EXPECT_EQ(parsed.minor, 2u);
  EXPECT_EQ(parsed.patch, 3u);
  EXPECT_EQ(parsed.pre_release, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(parsed.build, (std::vector<std::string>{"exp", "sha", "5114f85"}));
}

TEST(SemVer, RejectsTextOutsideTheGrammar) {
  struct Case {
    const char* text;
    const char* message_part;
  };
  // The parser takes no prefix and no surrounding spaces; the leading v that a manifest may carry
  // is refused here.
  const Case cases[] = {
      {"", "empty"},
      {"1.2", "expected \".\" before the patch"},
      {"v1.2.3", "unexpected character 'v'"},
      {"01.2.3", "leading zero in the major"},
      {"1.02.3", "leading zero in the minor"},
      {"1.2.3-01", "leading zero in a numeric pre-release"},
      {"1.2.3-", "empty identifier in pre-release"},
      {"1.2.3-a..b", "empty identifier in pre-release"},
      {"1.2.3+", "empty identifier in build metadata"},
      {"1.2.3-a_b", "unexpected character '_'"},
      {"1.2.3+a!", "unexpected character '!'"},
      {" 1.2.3", "unexpected character ' '"},
      {"1.2.3 ", "unexpected character ' '"},
      {"18446744073709551616.0.0", "major version number is too large"},
      {"1.2.x", "unexpected character 'x' where the patch"},
  };
  for (const auto& c : cases) {
    auto r = parse_semver(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_NE(r.error().find(c.message_part), std::string::npos) << c.text << ": " << r.error();
  }
}

TEST(SemVer, PrecedenceFollowsTheStandardChain) {
  // Strictly increasing; each neighbour pair is one rule of the order.
  const char* chain[] = {
      "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
      "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
      "1.0.0-rc.1",  "1.0.0",         "1.0.1",
      "1.1.0",       "1.10.0",        "2.0.0-0",
      "2.0.0-1",     "2.0.0-1a",      "2.0.0",
  };
  // Testing both directions catches a comparison that is wrong for only one order of its operands.
  // Stopping at i + 1 keeps chain[i + 1] inside the array.
  for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
    EXPECT_LT(v(chain[i]), v(chain[i + 1])) << chain[i] << " < " << chain[i + 1];
    EXPECT_GT(v(chain[i + 1]), v(chain[i])) << chain[i + 1] << " > " << chain[i];
  }
  EXPECT_LT(v("0.1.5-beta.1"), v("0.1.5"));
  // Long numeric pre-release identifiers compare by value, not by text.
  EXPECT_LT(v("1.0.0-99999999999999999999"), v("1.0.0-100000000000000000000"));
}

// Build metadata takes part in the order here, although SemVer precedence ignores it: none sorts
// lowest, numbers go by value and come before letters, and a longer list beats its own prefix. "0"
// and "00" have equal value, so the extra leading zero decides.
TEST(SemVer, BuildMetadataBreaksTiesIdentifierByIdentifier) {
  const char* chain[] = {
      "1.0.0",    "1.0.0+0",    "1.0.0+00", "1.0.0+1", "1.0.0+2",
      "1.0.0+10", "1.0.0+10.a", "1.0.0+a",  "1.0.0+b", "1.0.0+b.1",
  };
  for (std::size_t i = 0; i + 1 < std::size(chain); ++i)
    EXPECT_LT(v(chain[i]), v(chain[i + 1])) << chain[i] << " < " << chain[i + 1];
  EXPECT_EQ(v("1.0.0+build.5") <=> v("1.0.0+build.5"), std::strong_ordering::equal);
  // Build metadata never outweighs the precedence of the version itself.
  EXPECT_LT(v("1.0.0-rc.1+zzz"), v("1.0.0+0"));
  EXPECT_LT(v("1.0.0+zzz"), v("1.0.1"));
}

}  // namespace
}  // namespace quellon::update
