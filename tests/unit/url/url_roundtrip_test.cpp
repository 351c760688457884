// Property: whatever parses, its serialisation parses again to the same serialisation, and no
// input (URL-like or random bytes) crashes or reads out of bounds (run under sanitizers to see
// the latter).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "url/url.h"

namespace quellon::url {
namespace {

class InputGenerator {
 public:
  explicit InputGenerator(uint32_t seed) : rng_(seed) {}

  // Random bytes, biased towards the characters that steer the parser.
  std::string random_bytes() {
    std::string out;
    const int length = pick(0, 40);
    for (int i = 0; i < length; ++i) {
      if (pick(0, 3) == 0)
        out.push_back(static_cast<char>(pick(0, 255)));
      else
        out.push_back(from(":/\\?#@[]%.xX0123456789aAfF:|\t \x01\x7F"));
    }
    return out;
  }

  // A URL assembled from plausible and awkward pieces.
  std::string url_like() {
    static const std::vector<std::string> schemes = {
        "http:", "HTTPS:", "file:", "ws:", "ftp:", "sc:", "mailto:", "blob:http:", "", "web+x:"};
    static const std::vector<std::string> slashes = {"//", "/", "", "\\\\", "///", "/\\"};
    static const std::vector<std::string> userinfo = {"",       "u@",   "u:p@", "@",
                                                      "a:b:c@", "%40@", "u s@"};
    static const std::vector<std::string> hosts = {"example.com",
                                                   "EXAMPLE.COM.",
                                                   "0x7f.1",
                                                   "1.2.3.4",
                                                   "4294967296",
                                                   "[::1]",
                                                   "[1:0::2]",
                                                   "[::ffff:1.2.3.4]",
                                                   "B\xC3\xBC"
                                                   "cher.de",
                                                   "xn--bcher-kva.de",
                                                   "\xEF\xBC\xA1.com",
                                                   "localhost",
                                                   "C:",
                                                   "C|",
                                                   "",
                                                   "a%41b",
                                                   "xn--",
                                                   "\xE2\x80\x8D",
                                                   "1.09",
                                                   "foo.0x",
                                                   "\xD8\xA7\xDB\x8C"};
    static const std::vector<std::string> ports = {"",       ":",      ":80", ":0443",
                                                   ":65535", ":65536", ":x"};
    static const std::vector<std::string> segments = {
        "a", ".", "..",       "%2e", "%2E%2e", ".%2e", "C:",   "C|",
        "",  " ", "\xC3\xA9", "a^b", "%zz",    "x\\y", "\x01", "{}"};
    static const std::vector<std::string> tails = {"",   "?",      "?q=1&r='",  "#",    "#f g",
                                                   "?#", "?a#b#c", "?\xC3\xA9", "#\x7F"};
    std::string out = from(schemes) + from(slashes) + from(userinfo) + from(hosts) + from(ports);
    const int count = pick(0, 5);
    for (int i = 0; i < count; ++i) out += (pick(0, 4) == 0 ? "\\" : "/") + from(segments);
    out += from(tails);
    if (pick(0, 5) == 0) out.insert(static_cast<size_t>(pick(0, int(out.size()))), random_bytes());
    return out;
  }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  char from(std::string_view chars) {
    return chars[static_cast<size_t>(pick(0, int(chars.size()) - 1))];
  }
  const std::string& from(const std::vector<std::string>& items) {
    return items[static_cast<size_t>(pick(0, int(items.size()) - 1))];
  }

  std::mt19937 rng_;
};

void expect_stable(const std::string& input, const Url* base) {
  const auto url = parse(input, base);
  if (!url) return;
  const std::string href = url->href();
  const auto again = parse(href);
  ASSERT_TRUE(again) << "input: " << testing::PrintToString(input) << "\nhref: " << href;
  EXPECT_EQ(again->href(), href) << "input: " << testing::PrintToString(input);
}

TEST(UrlRoundTrip, HrefOfEveryParsedUrlIsAFixedPoint) {
  InputGenerator generator(20240601);
  const auto http_base = parse("http://user@h:81/a/b/c?q#f");
  const auto file_base = parse("file:///C:/dir/file");
  const auto sc_base = parse("sc://h/a/b");
  const auto opaque_base = parse("sc:opaque?q");
  const Url* bases[] = {nullptr, &*http_base, &*file_base, &*sc_base, &*opaque_base};
  int parsed = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string input = i % 3 == 0 ? generator.random_bytes() : generator.url_like();
    const Url* base = bases[i % 5];
    if (parse(input, base)) ++parsed;
    expect_stable(input, base);
    if (HasFailure()) return;
  }
  // The generator must exercise the success path, not only failures.
  EXPECT_GT(parsed, 5000);
}

}  // namespace
}  // namespace quellon::url
