#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "view/load_failure.h"
#include "view/memory_limit.h"
#include "view/web_process_recovery.h"

namespace quellon::view {
namespace {

using namespace std::chrono_literals;
using Kind = RecoveryStep::Kind;
const auto kStart = WebProcessRecovery::Clock::time_point{} + 1000h;

TEST(WebProcessRecovery, ReloadsAtOnceThenBacksOffDoublingUpToAMinute) {
  WebProcessRecovery recovery(kStart, false);
  auto t = kStart + 5min;
  EXPECT_EQ(recovery.on_death(t).kind, Kind::ReloadNow);
  std::vector<std::chrono::milliseconds> delays;
  for (int i = 0; i < 7; ++i) {
    t += 10s;
    auto step = recovery.on_death(t);
    ASSERT_EQ(step.kind, Kind::ReloadAfter);
    delays.push_back(step.delay);
  }
  EXPECT_EQ(delays, (std::vector<std::chrono::milliseconds>{2s, 4s, 8s, 16s, 32s, 60s, 60s}));
  // A process that lived a minute starts the count again.
  t += 61s;
  EXPECT_EQ(recovery.on_death(t).kind, Kind::ReloadNow);
  EXPECT_EQ(recovery.on_death(t + 1s).delay, 2s);
}

TEST(WebProcessRecovery, TwoDeathsInTheFirstHalfMinuteAskForSafeGraphicsOnce) {
  WebProcessRecovery fresh(kStart, false);
  EXPECT_EQ(fresh.on_death(kStart + 3s).kind, Kind::ReloadNow);
  EXPECT_EQ(fresh.on_death(kStart + 30s).kind, Kind::RestartWithSafeGraphics);

  WebProcessRecovery late(kStart, false);
  EXPECT_EQ(late.on_death(kStart + 20s).kind, Kind::ReloadNow);
  EXPECT_EQ(late.on_death(kStart + 31s).kind, Kind::ReloadAfter);

  // Already in safe graphics: nothing more to switch off, only the back-off.
  WebProcessRecovery safe(kStart, true);
  EXPECT_EQ(safe.on_death(kStart + 1s).kind, Kind::ReloadNow);
  EXPECT_EQ(safe.on_death(kStart + 2s).kind, Kind::ReloadAfter);
}

TEST(LoadFailure, NamesTheCauseAndBlamesTheNetworkOnlyForRemoteHosts) {
  struct Case {
    LoadError error;
    bool network;
    const char* host;
    std::optional<FailureCause> cause;
  };
  for (const Case& c : {
           Case{LoadError::Cancelled, true, "office.quellon.com", std::nullopt},
           Case{LoadError::Cancelled, false, "office.quellon.com", std::nullopt},
           Case{LoadError::ConnectionFailed, true, "office.quellon.com",
                FailureCause::ServerUnreachable},
           Case{LoadError::ConnectionFailed, false, "office.quellon.com", FailureCause::NoNetwork},
           Case{LoadError::NameNotFound, true, "office.quellon.com", FailureCause::NameNotFound},
           Case{LoadError::NameNotFound, false, "office.quellon.com", FailureCause::NoNetwork},
           Case{LoadError::ConnectionFailed, false, "localhost", FailureCause::ServerUnreachable},
           Case{LoadError::ConnectionFailed, false, "127.0.0.1", FailureCause::ServerUnreachable},
           Case{LoadError::ConnectionFailed, false, "[::1]", FailureCause::ServerUnreachable},
           Case{LoadError::Certificate, false, "office.quellon.com", FailureCause::Certificate},
           Case{LoadError::Other, true, "office.quellon.com", FailureCause::Other},
       }) {
    EXPECT_EQ(failure_cause(c.error, c.network, c.host), c.cause)
        << static_cast<int>(c.error) << " " << c.network << " " << c.host;
  }
}

TEST(LoadFailure, RetriesDoublingFromTwoSecondsAndNeverWaitsMoreThanThirty) {
  std::vector<long> seconds;
  for (int attempt : {0, 1, 2, 3, 4, 5, 100})
    seconds.push_back(
        std::chrono::duration_cast<std::chrono::seconds>(load_retry_delay(attempt)).count());
  EXPECT_EQ(seconds, (std::vector<long>{2, 4, 8, 16, 30, 30, 30}));
}

TEST(LoadFailure, ThePageIsPersianRightToLeftWithoutScriptsAndEscapesWhatItNames) {
  const std::string page = render_failure_page(FailureCause::Certificate, "evil\"<b>.example",
                                               "https://office.quellon.com/?a=1&b=\"2\"");
  EXPECT_NE(page.find(R"(<html lang="fa" dir="rtl">)"), std::string::npos);
  EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("{{"), std::string::npos);
  EXPECT_NE(page.find("اتصال امن نیست"), std::string::npos);
  EXPECT_NE(page.find("evil&quot;&lt;b&gt;.example"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(page.find(R"(href="https://office.quellon.com/?a=1&amp;b=&quot;2&quot;")"),
            std::string::npos);
  // The one way on is trying again: nothing offers to go past the certificate.
  EXPECT_NE(page.find("تلاش دوباره"), std::string::npos);
  EXPECT_EQ(page.find("<a ", page.find("<a ") + 1), std::string::npos);
}

TEST(LoadFailure, EachCauseHasItsOwnWordsAndNamesTheHostWhereItHelps) {
  std::set<std::string> titles;
  for (auto cause :
       {FailureCause::NoNetwork, FailureCause::ServerUnreachable, FailureCause::NameNotFound,
        FailureCause::Certificate, FailureCause::PageStopped, FailureCause::Other}) {
    auto text = failure_page_text(cause, "office.quellon.com");
    EXPECT_TRUE(titles.insert(text.title).second) << text.title;
    const bool names_host = text.detail.find("office.quellon.com") != std::string::npos;
    const bool should = cause != FailureCause::NoNetwork && cause != FailureCause::PageStopped;
    EXPECT_EQ(names_host, should) << text.title;
  }
}

TEST(MemoryLimit, HalfTheMachineBetweenOneAndFourGibibytes) {
  EXPECT_EQ(web_process_memory_limit_mib(512), 1024u);
  EXPECT_EQ(web_process_memory_limit_mib(6000), 3000u);
  EXPECT_EQ(web_process_memory_limit_mib(64 * 1024), 4096u);
}

}  // namespace
}  // namespace quellon::view
