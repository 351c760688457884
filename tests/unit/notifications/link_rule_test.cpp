#include "notifications/link_rule.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quellon::notifications {
namespace {

constexpr std::string_view kOfficeHost = "office.quellon.com";

// The refusal of a path starting with // has to follow URL normalization: /.//evil.example/
// becomes //evil.example/ only once the dot segment is gone. Control characters are judged as code
// points, so C2 85 (U+0085) is refused and C2 A9 (U+00A9) is kept, though both start with the same
// byte.
TEST(InAppLink, AcceptsInAppPathsAndOfficeUrlsOnly) {
  struct {
    std::string link;
    std::optional<std::string> expected;
  } cases[] = {
      {"/", "/"},
      {"/tasks/42?tab=comments", "/tasks/42?tab=comments"},
      {"  /tasks/42?tab=comments\n", "/tasks/42?tab=comments"},
      {"\xE3\x80\x80/a b\xC2\xA0", "/a b"},  // kept as written, spaces inside included
      {"https://office.quellon.com/docs/7?x=1#part", "/docs/7?x=1#part"},
      {"https://www.office.quellon.com/docs/7?x=1#part", "/docs/7?x=1#part"},
      {"HTTPS://OFFICE.QUELLON.COM", "/"},
      {"https://office.quellon.com/p?#", "/p?#"},  // present but empty are kept
      {"https://office.quellon.com/p?", "/p?"},
      {"https://office.quellon.com/p#", "/p#"},
      {"https://user:pw@office.quellon.com:8443/p", "/p"},
      {"https://office.quellon.com/a b/../c", "/c"},
      {"https://office.quellon.com/a%20b", "/a%20b"},
      {"http://office.quellon.com/p", std::nullopt},
      {"https://example.com/p", std::nullopt},
      {"https://api.quellon.com/p", std::nullopt},
      {"https://quellon.com/p", std::nullopt},
      {"https://www.www.office.quellon.com/p", std::nullopt},
      {"https://office.quellon.com.evil.example/p", std::nullopt},
      {"https://office.quellon.com./p", std::nullopt},
      {"//office.quellon.com/p", std::nullopt},
      {"//evil.example/p", std::nullopt},
      {"/a\\b", std::nullopt},
      {"https://office.quellon.com\\p", std::nullopt},
      {"/a\nb", std::nullopt},
      {"/a\x7F", std::nullopt},
      {"/a\xC2\x85"
       "b",
       std::nullopt},  // U+0085 inside
      {"/a\xC2\x9F", std::nullopt},
      {"/a\xC2\xA9", "/a\xC2\xA9"},  // U+00A9 is not a control
      {"javascript:alert(1)", std::nullopt},
      {"tasks/42", std::nullopt},
      {"", std::nullopt},
      {" \t ", std::nullopt},
      // The path "//evil.example/" would leave the application.
      {"https://office.quellon.com//evil.example/", std::nullopt},
      {"https://office.quellon.com/.//evil.example/", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(in_app_link(c.link, kOfficeHost), c.expected) << testing::PrintToString(c.link);
}

TEST(InAppLink, ItsResultPassesTheRuleUnchanged) {
  for (const char* link : {"https://office.quellon.com/docs/7?x=1#part", "/p?#",
                           "https://www.office.quellon.com/%2e%2E/x?#"}) {
    const auto first = in_app_link(link, kOfficeHost);
    ASSERT_TRUE(first) << link;
    EXPECT_EQ(in_app_link(*first, kOfficeHost), first) << link;
  }
}

}  // namespace
}  // namespace quellon::notifications
