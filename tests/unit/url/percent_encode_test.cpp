/*
 * Checks which characters each percent-encoding set contains, how encoding writes them and how
 * decoding reads them back. The set test asks in_encode_set about single bytes, and the others run
 * percent_encode and percent_decode on whole strings.
 */
#include <gtest/gtest.h>

#include <string>

#include "url/percent_encode.h"

namespace quellon::url {
namespace {

// Each set's members among the printable ASCII characters; controls and bytes above 0x7E are
// in every set.
struct SetCase {
  EncodeSet set;
  std::string printable_members;
};

TEST(PercentEncodeSets, ContainExactlyTheirCharacters) {
  const SetCase cases[] = {
      {EncodeSet::C0Control, ""},
      {EncodeSet::Fragment, " \"<>`"},
      {EncodeSet::Query, " \"#<>"},
      {EncodeSet::SpecialQuery, " \"#'<>"},
      {EncodeSet::Path, " \"#<>?^`{}"},
      {EncodeSet::Userinfo, " \"#/:;<=>?@[\\]^`{|}"},
      {EncodeSet::Component, " \"#$%&+,/:;<=>?@[\\]^`{|}"},
  };
  for (const auto& c : cases) {
    // Members are gathered in ascending byte order, so each expected string must list its
    // characters in ASCII order. An extra character fails the comparison just as a missing one
    // does.
    std::string members;
    for (int b = 0x20; b <= 0x7E; ++b)
      if (in_encode_set(static_cast<unsigned char>(b), c.set)) members.push_back(char(b));
    EXPECT_EQ(members, c.printable_members) << "set " << static_cast<int>(c.set);
    for (int b : {0x00, 0x1F, 0x7F, 0x80, 0xFF})
      EXPECT_TRUE(in_encode_set(static_cast<unsigned char>(b), c.set)) << b;
  }
}

TEST(PercentEncode, EncodesUtf8BytesWithUpperCaseHex) {
  // The two UTF-8 bytes of the accented letter are escaped one by one, and the slash stays because
  // it is not in the Path set.
  EXPECT_EQ(percent_encode("a b\xC3\xA9/\x7F", EncodeSet::Path), "a%20b%C3%A9/%7F");
  EXPECT_EQ(percent_encode("a:b@c", EncodeSet::Userinfo), "a%3Ab%40c");
  EXPECT_EQ(percent_encode("1+1=2&x", EncodeSet::Component), "1%2B1%3D2%26x");
}

// A percent sign without two hex digits after it is kept as it stands, and reading resumes at the
// next character. In "%%41" the first sign is therefore literal and "%41" still becomes "A".
TEST(PercentDecode, DecodesOnlyCompleteEscapes) {
  EXPECT_EQ(percent_decode("%41%6a%2F"), "Aj/");
  EXPECT_EQ(percent_decode("%zz%4%"), "%zz%4%");
  EXPECT_EQ(percent_decode("%%41"), "%A");
  EXPECT_EQ(percent_decode("%C3%A9"), "\xC3\xA9");
}

}  // namespace
}  // namespace quellon::url
