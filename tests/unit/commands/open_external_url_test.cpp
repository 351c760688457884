/*
 * Checks which links the command hands to the system and when it answers. A text must first parse
 * as an absolute URL, then have an accepted scheme, and a web address must not lead to the
 * product's own domain. A refusal is answered at once, whereas an accepted link is answered when
 * the launcher reports its end. The launcher here keeps that report back until finish() is called,
 * so a test can look at the time in between.
 */
#include "commands/open_external_url.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quellon::commands {
namespace {

// Passed to the command as the domain whose web addresses it must refuse, subdomains included.
constexpr std::string_view kProductDomain = "quellon.com";

// Records what it opens; the handler "ends" when the test calls finish().
class RecordingLauncher : public platform::UrlLauncher {
 public:
  // Keeps done without calling it, so the command stays unanswered until finish().
  void open(const std::string& url, Done done) override {
    opened.push_back(url);
    running.push_back(std::move(done));
  }
  // Gives the same outcome to each waiting callback, then forgets them so that a second finish()
  // cannot answer twice.
  void finish(Status<> outcome) {
    for (auto& done : running) done(outcome);
    running.clear();
  }
  std::vector<std::string> opened;
  std::vector<Done> running;
};

using Answer = std::optional<Result<Json, CommandError>>;

// Starts the command; its answer lands in the returned holder when it comes.
std::shared_ptr<Answer> start_open(std::string_view text, RecordingLauncher& launcher) {
  // The callback holds its own reference, so the holder stays alive for as long as either the test
  // or the launcher still needs it.
  auto answer = std::make_shared<Answer>();
  open_external_url(text, kProductDomain, launcher,
                    [answer](Result<Json, CommandError> result) { answer->emplace(result); });
  return answer;
}

// nullopt for `opened` means the command must fail with `error` and open nothing.
struct Case {
  const char* text;
  std::optional<std::string> opened;
  // Not looked at when `opened` has a value, so accepted rows leave it out.
  CommandError::Kind error = CommandError::Kind::InvalidUrl;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case. It
// makes a failing row show its text instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class OpenExternalUrlTable : public testing::TestWithParam<Case> {};

TEST_P(OpenExternalUrlTable, OpensOnlyWhatThePolicyAllows) {
  const Case& c = GetParam();
  // A new launcher for each row, so `opened` holds what this one link caused.
  RecordingLauncher launcher;
  auto answer = start_open(c.text, launcher);
  if (c.opened) {
    EXPECT_FALSE(*answer) << "answered before the handler ended";
    launcher.finish(Ok{});
    ASSERT_TRUE(*answer);
    const auto& result = **answer;
    ASSERT_TRUE(result.ok()) << result.error().message();
    // Success carries no data, just JSON null.
    EXPECT_TRUE(result->is_null());
    EXPECT_EQ(launcher.opened, std::vector<std::string>{*c.opened});
  } else {
    // This must stop the test, because the next lines read through the optional.
    ASSERT_TRUE(*answer) << "a refusal is answered at once";
    ASSERT_FALSE((*answer)->ok());
    EXPECT_EQ((*answer)->error().kind(), c.error);
    EXPECT_TRUE(launcher.opened.empty());
  }
}

using Kind = CommandError::Kind;

// Relative paths, a scheme-relative address, a space in the host and an unclosed bracket all fail
// before the scheme is judged.
INSTANTIATE_TEST_SUITE_P(
    NotAbsoluteUrls, OpenExternalUrlTable,
    testing::Values(Case{"", std::nullopt, Kind::InvalidUrl},
                    Case{"   ", std::nullopt, Kind::InvalidUrl},
                    Case{"/documents/1", std::nullopt, Kind::InvalidUrl},
                    Case{"documents/1", std::nullopt, Kind::InvalidUrl},
                    Case{"//example.com/", std::nullopt, Kind::InvalidUrl},
                    Case{"https://exa mple.com/", std::nullopt, Kind::InvalidUrl},
                    // Unparsable comes first, even with a scheme that is not allowed.
                    Case{"ftp://[::1/", std::nullopt, Kind::InvalidUrl}));

// The refused rows parse well, so their error is UnsupportedUrl. Accepted rows are opened in
// serialised form: TEL becomes tel, and a space stays as it is in the tel path but turns into %20
// in the mailto query.
INSTANTIATE_TEST_SUITE_P(
    Schemes, OpenExternalUrlTable,
    testing::Values(Case{"file:///etc/passwd", std::nullopt, Kind::UnsupportedUrl},
                    Case{"javascript:alert(1)", std::nullopt, Kind::UnsupportedUrl},
                    Case{"ftp://example.com/file", std::nullopt, Kind::UnsupportedUrl},
                    Case{"data:text/html,hi", std::nullopt, Kind::UnsupportedUrl},
                    Case{"quellon://open", std::nullopt, Kind::UnsupportedUrl},
                    Case{"tel:+98 21 1234 5678", "tel:+98 21 1234 5678"},
                    Case{"TEL:anything at all?x#y", "tel:anything at all?x#y"},
                    Case{"mailto:support@quellon.com?subject=Hi there",
                         "mailto:support@quellon.com?subject=Hi%20there"},
                    Case{"mailto:", "mailto:"}, Case{"geo:35.7,51.4", "geo:35.7,51.4"},
                    Case{"sms:+989121234567", "sms:+989121234567"},
                    Case{"whatsapp://send?phone=1", "whatsapp://send?phone=1"},
                    Case{"tg://resolve?domain=quellon", "tg://resolve?domain=quellon"},
                    Case{"comgooglemaps://?q=a", "comgooglemaps://?q=a"},
                    Case{"gmeet://abc", "gmeet://abc"},
                    Case{"maps://?q=tehran", "maps://?q=tehran"},
                    Case{"waze://?ll=1,2", "waze://?ll=1,2"}));

// The product domain gives InvalidUrl, although its scheme is accepted. The parsed host is
// compared, so capitals, trailing dots, a port, a user name, a full-width letter or %2E do not
// hide it. The match goes by whole labels at the end: office.quellon.com is refused, while
// notquellon.com and quellon.com.evil.example pass. The last row loses its default port 443 and
// has its spaces encoded.
INSTANTIATE_TEST_SUITE_P(
    WebAddresses, OpenExternalUrlTable,
    testing::Values(
        Case{"https://quellon.com/", std::nullopt, Kind::InvalidUrl},
        Case{"https://quellon.com./pricing", std::nullopt, Kind::InvalidUrl},
        Case{"https://quellon.com.../", std::nullopt, Kind::InvalidUrl},
        Case{"https://office.quellon.com/documents", std::nullopt, Kind::InvalidUrl},
        Case{"http://a.b.quellon.com:8080/", std::nullopt, Kind::InvalidUrl},
        Case{"https://QuElLoN.CoM/", std::nullopt, Kind::InvalidUrl},
        Case{"HTTPS://OFFICE.QUELLON.COM.", std::nullopt, Kind::InvalidUrl},
        Case{"https://user:pw@www.quellon.com/", std::nullopt, Kind::InvalidUrl},
        Case{"https://\xEF\xBD\x91uellon.com/", std::nullopt, Kind::InvalidUrl},  // full-width q
        Case{"https://quellon%2Ecom/", std::nullopt, Kind::InvalidUrl},
        Case{"https://notquellon.com/", "https://notquellon.com/"},
        Case{"https://quellon.com.evil.example/", "https://quellon.com.evil.example/"},
        Case{"https://quellon.co/", "https://quellon.co/"}, Case{"https://.../", "https://.../"},
        Case{"http://localhost:3002", "http://localhost:3002/"},
        Case{"http://127.0.0.1:8000/api", "http://127.0.0.1:8000/api"},
        Case{"http://[::1]/", "http://[::1]/"}, Case{"HTTPS://EXAMPLE.COM", "https://example.com/"},
        Case{"https://example.com:443/a b?c d#e", "https://example.com/a%20b?c%20d#e"}));

TEST(OpenExternalUrl, LauncherFailureIsOpenUrlFailed) {
  RecordingLauncher launcher;
  auto answer = start_open("https://example.com/", launcher);
  launcher.finish(fail("handler exited with status 4"));
  ASSERT_TRUE(*answer);
  ASSERT_FALSE((*answer)->ok());
  EXPECT_EQ((*answer)->error().kind(), Kind::OpenUrlFailed);
  // The link had already been handed over when the failure arrived, so it is still listed.
  EXPECT_EQ(launcher.opened, std::vector<std::string>{"https://example.com/"});
}

}  // namespace
}  // namespace quellon::commands
