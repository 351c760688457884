/*
 * Checks the steps that turn a configured update endpoint into a request URL: escaping the
 * version, filling the placeholders from kMachine, insisting on https and parsing the result. Each
 * function is called on its own with literal input, so no network is involved.
 */
#include "update/client/endpoint.h"

#include <gtest/gtest.h>

namespace quellon::update {
namespace {

const Machine kMachine{.target = "linux", .arch = "x86_64", .installer_kind = "app"};

TEST(Endpoint, VersionEncodingEscapesControlPlusAndNonAsciiBytes) {
  EXPECT_EQ(encode_version_for_url("0.1.5"), "0.1.5");
  EXPECT_EQ(encode_version_for_url("1.0.0-rc.1+build.7"), "1.0.0-rc.1%2Bbuild.7");
  EXPECT_EQ(encode_version_for_url("1.0.0+\xC3\xA9"), "1.0.0%2B%C3%A9");
  // The length 9 is passed because the text holds a NUL, at which the string would otherwise end
  // after "a". Blank, slash, percent sign and tilde stay as they are.
  EXPECT_EQ(encode_version_for_url(std::string("a\x00\x1F\x7F b/%~", 9)), "a%00%1F%7F b/%~");
}

TEST(Endpoint, PlaceholdersAreFilledInBothForms) {
  EXPECT_EQ(expand_endpoint("https://u.example/{{target}}/{{arch}}/{{bundle_type}}/"
                            "{{current_version}}?v={{current_version}}",
                            "1.0.0+b", kMachine),
            "https://u.example/linux/x86_64/app/1.0.0%2Bb?v=1.0.0%2Bb");
  EXPECT_EQ(expand_endpoint("https://u.example/%7B%7Btarget%7D%7D-%7B%7Barch%7D%7D/"
                            "%7B%7Bbundle_type%7D%7D/%7B%7Bcurrent_version%7D%7D.json",
                            "0.1.5", kMachine),
            "https://u.example/linux-x86_64/app/0.1.5.json");
  // An endpoint without placeholders is requested as it is.
  EXPECT_EQ(expand_endpoint("https://cdn.example/stable/latest.json", "0.1.5", kMachine),
            "https://cdn.example/stable/latest.json");
}

TEST(Endpoint, OnlyHttpsEndpointsAreAccepted) {
  EXPECT_TRUE(check_endpoints_secure({}).ok());
  EXPECT_TRUE(check_endpoints_secure({"https://a.example/x", "HTTPS://b.example/{{arch}}"}).ok());
  for (const char* bad : {"http://a.example/x", "ftp://a.example/x", "a.example/x", "httpss://a/",
                          " https://a.example/"}) {
    // The bad endpoint comes second, after a good one, so a check that stopped at the first entry
    // would fail here.
    auto r = check_endpoints_secure({"https://ok.example/", bad});
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), kInsecureEndpointMessage);
  }
}

TEST(Endpoint, UrlsAreParsedWithTheParsersMessageOnFailure) {
  EXPECT_EQ(*parse_url("https://u.example:8443/a b"), "https://u.example:8443/a%20b");
  // 99999 is above the highest port, 65535. Just the start of the message is compared, since the
  // rest is the parser's wording.
  auto bad = parse_url("https://u.example:99999/");
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(bad.error().starts_with("invalid URL `https://u.example:99999/`: ")) << bad.error();
  EXPECT_FALSE(parse_url("not a url").ok());
}

}  // namespace
}  // namespace quellon::update
