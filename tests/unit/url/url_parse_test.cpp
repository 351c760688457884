#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "url/url.h"

namespace quellon::url {
namespace {

// nullopt for `href` means the parse must fail.
struct Case {
  const char* input;
  const char* base;
  std::optional<std::string> href;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << '"' << c.input << '"' << (c.base ? std::string(" against ") + c.base : "");
}

class ParseTable : public testing::TestWithParam<Case> {};

TEST_P(ParseTable, GivesTheStandardsSerialisation) {
  const Case& c = GetParam();
  std::optional<Url> base;
  if (c.base) {
    base = parse(c.base);
    ASSERT_TRUE(base) << "base must parse";
  }
  const auto url = parse(c.input, base ? &*base : nullptr);
  if (!c.href) {
    EXPECT_FALSE(url) << "parsed as " << url->href();
  } else {
    ASSERT_TRUE(url);
    EXPECT_EQ(url->href(), *c.href);
  }
}

constexpr auto fails = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    SpecialSchemes, ParseTable,
    testing::Values(Case{"HTTPS://EXAMPLE.COM", nullptr, "https://example.com/"},
                    Case{"http://example.com:80/", nullptr, "http://example.com/"},
                    Case{"https://example.com:443/", nullptr, "https://example.com/"},
                    Case{"ws://example.com:80/", nullptr, "ws://example.com/"},
                    Case{"wss://example.com:443/", nullptr, "wss://example.com/"},
                    Case{"ftp://example.com:21/", nullptr, "ftp://example.com/"},
                    Case{"http://example.com:0080/", nullptr, "http://example.com/"},
                    Case{"http://example.com:443/", nullptr, "http://example.com:443/"},
                    Case{"http://example.com:/", nullptr, "http://example.com/"},
                    Case{"http://example.com:0/", nullptr, "http://example.com:0/"},
                    Case{"http://example.com:65535/", nullptr, "http://example.com:65535/"},
                    Case{"http://example.com:65536/", nullptr, fails},
                    Case{"http://example.com:1a/", nullptr, fails},
                    Case{"http:\\\\example.com\\a\\b", nullptr, "http://example.com/a/b"},
                    Case{"http:example.com/", nullptr, "http://example.com/"},
                    Case{"http:/example.com/", nullptr, "http://example.com/"},
                    Case{"http:///example.com/", nullptr, "http://example.com/"},
                    Case{"http://", nullptr, fails}, Case{"http://:80/", nullptr, fails},
                    Case{"  \x01http://example.com/\x1f ", nullptr, "http://example.com/"},
                    Case{"ht\ttp://exa\nmple.com/a\rb", nullptr, "http://example.com/ab"},
                    Case{"1http://example.com/", nullptr, fails}));

INSTANTIATE_TEST_SUITE_P(
    NonSpecialSchemes, ParseTable,
    testing::Values(
        Case{"sc://Example.COM/a b?c d#e f", nullptr, "sc://Example.COM/a%20b?c%20d#e%20f"},
        Case{"sc://ñ/x", nullptr, "sc://%C3%B1/x"}, Case{"sc://", nullptr, "sc://"},
        Case{"sc://a:1/", nullptr, "sc://a:1/"}, Case{"sc://a:80/", nullptr, "sc://a:80/"},
        Case{"sc:/a/../b", nullptr, "sc:/b"}, Case{"sc:a b/../c", nullptr, "sc:a b/../c"},
        Case{"mailto:Foo@Bar.COM", nullptr, "mailto:Foo@Bar.COM"},
        Case{"tel:+98 21 1234", nullptr, "tel:+98 21 1234"},
        Case{"javascript:alert(1)", nullptr, "javascript:alert(1)"},
        Case{"sc:\xC3\xA9\x7F", nullptr, "sc:%C3%A9%7F"},
        Case{"web+demo:/.//not-a-host/", nullptr, "web+demo:/.//not-a-host/"},
        Case{"web+demo:/..//not-a-host/", nullptr, "web+demo:/.//not-a-host/"},
        Case{"sc://a<b/", nullptr, fails}, Case{"sc://a b/", nullptr, fails},
        Case{"sc://a%zz/", nullptr, "sc://a%zz/"}, Case{"sc://[::1]/", nullptr, "sc://[::1]/"},
        Case{"sc://a\\b/", nullptr, fails}));

INSTANTIATE_TEST_SUITE_P(
    Credentials, ParseTable,
    testing::Values(Case{"http://user:pass@host/", nullptr, "http://user:pass@host/"},
                    Case{"http://user@host/", nullptr, "http://user@host/"},
                    Case{"http://:pass@host/", nullptr, "http://:pass@host/"},
                    Case{"http://user:@host/", nullptr, "http://user@host/"},
                    Case{"http://@host/", nullptr, "http://host/"},
                    Case{"http://a@b@host/", nullptr, "http://a%40b@host/"},
                    Case{"http://a:b:c@host/", nullptr, "http://a:b%3Ac@host/"},
                    Case{"http://u s\"e<r;=:p/@host/", nullptr, fails},
                    Case{"http://u s\"`{}|;=[]^:p@host/", nullptr,
                         "http://u%20s%22%60%7B%7D%7C%3B%3D%5B%5D%5E:p@host/"},
                    Case{"http://user@/", nullptr, fails},
                    Case{"http://user:pass@", nullptr, fails}));

INSTANTIATE_TEST_SUITE_P(
    Ipv4, ParseTable,
    testing::Values(
        Case{"http://192.168.0.1/", nullptr, "http://192.168.0.1/"},
        Case{"http://0x7f.1/", nullptr, "http://127.0.0.1/"},
        Case{"http://0X7F.0.0.1/", nullptr, "http://127.0.0.1/"},
        Case{"http://0300.0250.0.1/", nullptr, "http://192.168.0.1/"},
        Case{"http://3232235521/", nullptr, "http://192.168.0.1/"},
        Case{"http://192.11010049/", nullptr, "http://192.168.0.1/"},
        Case{"http://4294967295/", nullptr, "http://255.255.255.255/"},
        Case{"http://4294967296/", nullptr, fails}, Case{"http://256.0.0.1/", nullptr, fails},
        Case{"http://1.2.3.256/", nullptr, fails},
        Case{"http://1.2.3.4./", nullptr, "http://1.2.3.4/"},
        Case{"http://1.2.3.4.5/", nullptr, fails}, Case{"http://0x/", nullptr, "http://0.0.0.0/"},
        Case{"http://09/", nullptr, fails}, Case{"http://foo.09/", nullptr, fails},
        Case{"http://foo.0x/", nullptr, fails}, Case{"http://foo.1/", nullptr, fails},
        Case{"http://1.foo/", nullptr, "http://1.foo/"},
        Case{"http://0x1g/", nullptr, "http://0x1g/"},
        Case{"http://%30%78%37%66.1/", nullptr, "http://127.0.0.1/"},
        Case{"http://\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97.0.0.1/", nullptr, "http://127.0.0.1/"},
        Case{"sc://0x7f.1/", nullptr, "sc://0x7f.1/"}));

INSTANTIATE_TEST_SUITE_P(
    Ipv6, ParseTable,
    testing::Values(
        Case{"http://[1:0:0:0:0:0:0:1]/", nullptr, "http://[1::1]/"},
        Case{"http://[0:0:0:0:0:0:0:0]/", nullptr, "http://[::]/"},
        Case{"http://[1:0:0:2:0:0:0:3]/", nullptr, "http://[1:0:0:2::3]/"},
        Case{"http://[1:0:0:2:0:0:3:4]/", nullptr, "http://[1::2:0:0:3:4]/"},
        Case{"http://[1:2:3:4:5:6:0:8]/", nullptr, "http://[1:2:3:4:5:6:0:8]/"},
        Case{"http://[1:2:3:4:5:6:7::]/", nullptr, "http://[1:2:3:4:5:6:7:0]/"},
        Case{"http://[ABCD:00EF::]/", nullptr, "http://[abcd:ef::]/"},
        Case{"http://[::ffff:192.168.0.1]:8080/", nullptr, "http://[::ffff:c0a8:1]:8080/"},
        Case{"http://[::127.0.0.1]/", nullptr, "http://[::7f00:1]/"},
        Case{"http://[1:2:3:4:5:6:7:8:9]/", nullptr, fails},
        Case{"http://[1::2::3]/", nullptr, fails}, Case{"http://[:1]/", nullptr, fails},
        Case{"http://[1:]/", nullptr, fails}, Case{"http://[12345::]/", nullptr, fails},
        Case{"http://[::1.2.3.]/", nullptr, fails}, Case{"http://[::1.2.3.4.5]/", nullptr, fails},
        Case{"http://[::01.2.3.4]/", nullptr, fails}, Case{"http://[::256.2.3.4]/", nullptr, fails},
        Case{"http://[1:2:3:4:5:6:7:1.2.3.4]/", nullptr, fails},
        Case{"http://[::1/", nullptr, fails}, Case{"http://[]/", nullptr, fails},
        Case{"http://[::1]x/", nullptr, fails}));

INSTANTIATE_TEST_SUITE_P(
    DomainsAndIdna, ParseTable,
    testing::Values(
        Case{"http://EXAMPLE.com/", nullptr, "http://example.com/"},
        Case{"http://\xEF\xBC\xA5\xEF\xBC\xB8.com/", nullptr, "http://ex.com/"},  // full-width EX
        Case{"http://B\xC3\xBC"
             "cher.de/",
             nullptr, "http://xn--bcher-kva.de/"},
        Case{"http://B\xC3\x9C"
             "CHER.de/",
             nullptr, "http://xn--bcher-kva.de/"},
        Case{"http://XN--BCHER-KVA.de/", nullptr, "http://xn--bcher-kva.de/"},
        Case{"http://fa\xC3\x9F.de/", nullptr, "http://xn--fa-hia.de/"},  // not transitional
        Case{"http://\xD8\xA7\xDB\x8C\xD8\xB1\xD8\xA7\xD9\x86.ir/", nullptr,
             "http://xn--mgba3a4f16a.ir/"},
        Case{"http://B%C3%BCcher.de/", nullptr, "http://xn--bcher-kva.de/"},
        Case{"http://a.-b-.c/", nullptr, "http://a.-b-.c/"},  // hyphens are not checked
        Case{"http://ab--cd.com/", nullptr, "http://ab--cd.com/"},
        Case{"http://a..b/", nullptr, "http://a..b/"},  // DNS length is not verified
        Case{"http://example.com./", nullptr, "http://example.com./"},
        Case{"http://xn--/", nullptr, fails}, Case{"http://xn--a.com/", nullptr, fails},
        Case{"http://\xC2\xAD/", nullptr, fails},  // maps to nothing
        Case{"http://a\xE2\x80\x8D"
             "b/",
             nullptr, fails},  // ZWJ outside a joining context
        Case{"http://\xD8\xA7"
             "1a.com/",
             nullptr, fails},  // bidi rule
        Case{"http://a\xEF\xBF\xBD.com/", nullptr, fails},
        Case{"http://a\xFF.com/", nullptr, fails},  // ill-formed UTF-8 reads as U+FFFD
        Case{"http://a%FF.com/", nullptr, fails}, Case{"http://a<b/", nullptr, fails},
        Case{"http://a^b/", nullptr, fails}, Case{"http://a|b/", nullptr, fails},
        Case{"http://a%25b/", nullptr, fails}, Case{"http://a%00b/", nullptr, fails},
        Case{"http://a%7Fb/", nullptr, fails}, Case{"http://a%2Fb/", nullptr, fails},
        Case{"http://\xEF\xBC\x85"
             "41.com/",
             nullptr, fails},  // full-width % maps to %
        Case{"http://a b/", nullptr, fails}, Case{"http://a{b}/", nullptr, "http://a{b}/"}));

INSTANTIATE_TEST_SUITE_P(
    PercentEncodingPerComponent, ParseTable,
    testing::Values(Case{"http://h/ \"#", nullptr, "http://h/%20%22#"},
                    Case{"http://h/<>`{}^?", nullptr, "http://h/%3C%3E%60%7B%7D%5E?"},
                    Case{"http://h/'|[]%41%zz", nullptr, "http://h/'|[]%41%zz"},
                    Case{"http://h/\xC3\xA9\x01\x7F", nullptr, "http://h/%C3%A9%01%7F"},
                    Case{"http://h/?a b\"<>'`{}^|", nullptr, "http://h/?a%20b%22%3C%3E%27`{}^|"},
                    Case{"sc://h/?a b\"<>'`", nullptr, "sc://h/?a%20b%22%3C%3E'`"},
                    Case{"http://h/?\xC3\xA9", nullptr, "http://h/?%C3%A9"},
                    Case{"http://h/#a b\"<>`'{}#", nullptr, "http://h/#a%20b%22%3C%3E%60'{}#"},
                    Case{"http://h/?#", nullptr, "http://h/?#"},
                    Case{"sc:a\x01\xC3\xA9 \"<>", nullptr, "sc:a%01%C3%A9 \"<>"}));

INSTANTIATE_TEST_SUITE_P(DotSegments, ParseTable,
                         testing::Values(Case{"http://h/a/./b", nullptr, "http://h/a/b"},
                                         Case{"http://h/a/../b", nullptr, "http://h/b"},
                                         Case{"http://h/a/%2e/b", nullptr, "http://h/a/b"},
                                         Case{"http://h/a/%2E%2e/b", nullptr, "http://h/b"},
                                         Case{"http://h/a/.%2E/b", nullptr, "http://h/b"},
                                         Case{"http://h/a/%2e./b", nullptr, "http://h/b"},
                                         Case{"http://h/a/..", nullptr, "http://h/"},
                                         Case{"http://h/a/.", nullptr, "http://h/a/"},
                                         Case{"http://h/a/..?q", nullptr, "http://h/?q"},
                                         Case{"http://h/../../..", nullptr, "http://h/"},
                                         Case{"http://h/a\\..\\b", nullptr, "http://h/b"},
                                         Case{"http://h/.../a", nullptr, "http://h/.../a"},
                                         Case{"http://h/%2e%2e%2e/a", nullptr,
                                              "http://h/%2e%2e%2e/a"},
                                         Case{"sc://h/a/../b", nullptr, "sc://h/b"},
                                         Case{"sc://h/a\\..\\b", nullptr, "sc://h/a\\..\\b"}));

INSTANTIATE_TEST_SUITE_P(
    FileUrls, ParseTable,
    testing::Values(
        Case{"file:///C|/foo/../../bar", nullptr, "file:///C:/bar"},
        Case{"file:///C:/../x", nullptr, "file:///C:/x"},
        Case{"file:C:/x", nullptr, "file:///C:/x"}, Case{"file://C:/x", nullptr, "file:///C:/x"},
        Case{"file://C|", nullptr, "file:///C:"}, Case{"file:///C:", nullptr, "file:///C:"},
        Case{"file:///CC:/x", nullptr, "file:///CC:/x"},
        Case{"file://localhost/x", nullptr, "file:///x"},
        Case{"file://LOCALHOST/x", nullptr, "file:///x"},
        Case{"file://example.net/C:/", nullptr, "file://example.net/C:/"},
        Case{"file://host/a/../..", nullptr, "file://host/"}, Case{"file:", nullptr, "file:///"},
        Case{"file:x", nullptr, "file:///x"}, Case{"file:\\\\h\\p", nullptr, "file://h/p"},
        Case{"file://[1::1]/", nullptr, "file://[1::1]/"}, Case{"file://a<b/", nullptr, fails},
        Case{"file://host:80/", nullptr, fails}, Case{"file://user@host/", nullptr, fails}));

INSTANTIATE_TEST_SUITE_P(
    RelativeResolution, ParseTable,
    testing::Values(Case{"../x?y#z", "http://h/a/b/c", "http://h/a/x?y#z"},
                    Case{"x", "http://h/a/b?q#f", "http://h/a/x"},
                    Case{"", "http://h/a/b?q#f", "http://h/a/b?q"},
                    Case{"?n", "http://h/a/b?q#f", "http://h/a/b?n"},
                    Case{"#n", "http://h/a/b?q#f", "http://h/a/b?q#n"},
                    Case{"/x", "http://u:p@h:81/a/b", "http://u:p@h:81/x"},
                    Case{"//other/p", "http://h/a", "http://other/p"},
                    Case{"\\\\other\\p", "http://h/a", "http://other/p"},
                    Case{"//other/p", "sc://h/a", "sc://other/p"},
                    Case{"http:x", "http://h/a/b", "http://h/a/x"},
                    Case{"http:/x", "http://h/a/b", "http://h/x"},
                    Case{"https:x", "http://h/a/b", "https://x/"},
                    Case{"sc:x", "http://h/a/b", "sc:x"}, Case{"x", "sc://h/a/b", "sc://h/a/x"},
                    Case{"x", "sc:/a/b", "sc:/a/x"}, Case{"#f", "sc:opaque?q", "sc:opaque?q#f"},
                    Case{"x", "sc:opaque", fails}, Case{"x", nullptr, fails},
                    Case{"", nullptr, fails}, Case{"/C:/x", "file:///D:/a/b", "file:///C:/x"},
                    Case{"/x", "file:///D:/a/b", "file:///D:/x"},
                    Case{"..", "file:///C:/", "file:///C:/"},
                    Case{"x", "file://host/a/b", "file://host/a/x"},
                    Case{"C|/x", "file:///D:/a", "file:///C:/x"},
                    Case{"//h2/x", "file://h1/a", "file://h2/x"},
                    Case{"\\\\server\\file", "file:///tmp/", "file://server/file"},
                    Case{"?q", "file:///a/b?p", "file:///a/b?q"},
                    Case{"file:x", "file:///a/b", "file:///a/x"}));

TEST(UrlAccessors, MatchTheUrlClass) {
  const auto url = parse("HTTPS://us%65r:p%40ss@EXAMPLE.com:8443/a/b?x=1#top");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), "https://us%65r:p%40ss@example.com:8443/a/b?x=1#top");
  EXPECT_EQ(url->origin(), "https://example.com:8443");
  EXPECT_EQ(url->protocol(), "https:");
  EXPECT_EQ(url->username(), "us%65r");
  EXPECT_EQ(url->password(), "p%40ss");
  EXPECT_EQ(url->host(), "example.com:8443");
  EXPECT_EQ(url->hostname(), "example.com");
  EXPECT_EQ(url->port(), "8443");
  EXPECT_EQ(url->pathname(), "/a/b");
  EXPECT_EQ(url->search(), "?x=1");
  EXPECT_EQ(url->hash(), "#top");
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_TRUE(url->is_special());
  EXPECT_EQ(url->host_text(), "example.com");
  EXPECT_EQ(url->host_kind(), HostKind::Domain);
  EXPECT_EQ(url->port_number(), 8443);
}

TEST(UrlAccessors, EmptyQueryAndFragmentDifferFromNone) {
  const auto empty = parse("https://h/p?#");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->has_query());
  EXPECT_TRUE(empty->has_fragment());
  EXPECT_EQ(empty->query(), "");
  EXPECT_EQ(empty->search(), "");
  EXPECT_EQ(empty->hash(), "");

  const auto none = parse("https://h/p");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_query());
  EXPECT_FALSE(none->has_fragment());
  EXPECT_EQ(none->port_number(), std::nullopt);
}

TEST(UrlAccessors, NullAndEmptyHosts) {
  const auto opaque = parse("mailto:a@b");
  ASSERT_TRUE(opaque);
  EXPECT_EQ(opaque->host_text(), std::nullopt);
  EXPECT_TRUE(opaque->has_opaque_path());
  EXPECT_EQ(opaque->pathname(), "a@b");
  EXPECT_EQ(opaque->host(), "");
  EXPECT_EQ(opaque->origin(), "null");

  const auto file = parse("file:///tmp/x");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->host_text(), "");
  EXPECT_EQ(file->host_kind(), HostKind::Empty);
  EXPECT_EQ(file->origin(), "null");
}

TEST(UrlAccessors, HostKindsAndOrigins) {
  struct {
    const char* input;
    HostKind kind;
    const char* origin;
  } cases[] = {
      {"http://10.0.0.1:80/", HostKind::IPv4, "http://10.0.0.1"},
      {"ws://[::1]:81/", HostKind::IPv6, "ws://[::1]:81"},
      {"ftp://h/", HostKind::Domain, "ftp://h"},
      {"sc://h/", HostKind::Opaque, "null"},
      {"blob:https://a.com:8080/x", HostKind::Domain, "https://a.com:8080"},
      {"blob:sc://a/x", HostKind::Domain, "null"},
  };
  for (const auto& c : cases) {
    const auto url = parse(c.input);
    ASSERT_TRUE(url) << c.input;
    if (url->scheme() != "blob") {
      EXPECT_EQ(url->host_kind(), c.kind) << c.input;
    }
    EXPECT_EQ(url->origin(), c.origin) << c.input;
  }
}

}  // namespace
}  // namespace quellon::url
