// The bridge under load from a real page: ten thousand invokes started at once, over the URL
// scheme and over the native message channel; a page reload while an update check is out.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "harness/desktop.h"
#include "harness/page_server.h"
#include "harness/shell_process.h"
#ifdef QUELLON_TEST_SERVER_CERT
#include "harness/update_server.h"
#endif

namespace quellon::e2e {
namespace {

// Shared out round-robin over the list from mixed_calls: with nine kinds the first gets 1112 calls
// and the others 1111, with ten kinds each gets 1000.
constexpr int kConcurrentInvokes = 10000;
// Tells the two transports apart in the shell's output: the channel tests need this text to
// appear, the scheme tests need it absent.
constexpr const char* kFallback = "[QuellonDesktop] the bridge's URL scheme is blocked here";

// A driver page whose content-security policy refuses the bridge's URL scheme, so the bridge
// falls back to the native message channel at its first call.
constexpr const char* kChannelPage = R"(<!doctype html>
<html><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="connect-src 'self'">
<title>e2e driver, message channel</title>
<script src="/driver.js"></script></head><body>channel</body></html>)";

// Moves on by one character after a match, so overlapping matches count too: "aa" occurs twice in
// "aaa". Callers mostly compare the result with 0.
int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// One kind of call in the mix, and how to recognise its answer.
struct Call {
  // Key under which the page files the answers, so it has to be unique in the list. The command
  // need not be: set-background-enabled and open-external-url each appear under two kinds.
  std::string kind;
  std::string command;
  Json args;
  // Whether the promise is to resolve (true) or reject (false); `expected` then judges the
  // resolved value or the rejection reason.
  bool ok;
  std::function<bool(const Json&)> expected;
};

// Exact match against a JSON value. The lambda keeps its own copy, because it outlives the
// parameter.
std::function<bool(const Json&)> equals(Json value) {
  return [value](const Json& answer) { return answer == value; };
}

// Each answer must stay the same however the calls interleave. That is why the accepted
// set-background-enabled writes false: get-background-settings can then expect false whether it
// runs before or after it.
std::vector<Call> mixed_calls() {
  const Json context = {{"productName", "Quellon Office"},
                        {"version", "0.1.5"},
                        {"environment", "production"},
                        {"updateChannel", "stable"},
                        {"signingAvailable", false}};
  std::vector<Call> calls = {
      {"desktop-context", "desktop-context", Json::object(), true, equals(context)},
      {"get-background-settings", "get-background-settings", Json::object(), true,
       equals({{"enabled", false}})},
      {"set-background-enabled",
       "set-background-enabled",
       {{"enabled", false}},
       true,
       equals({{"enabled", false}})},
      {"refused url",
       "open-external-url",
       {{"url", "https://office.quellon.com/x"}},
       false,
       equals("نشانی نامعتبر است")},
      {"event.emit", "event.emit", {{"event", "load-ping"}, {"payload", 7}}, true, equals(nullptr)},
      {"unknown command", "no-such-command", Json::object(), false,
       equals("Command no-such-command not allowed by ACL")},
      {"refused operation", "window_state.filename", Json::object(), false,
       equals("Command window_state.filename not allowed by ACL")},
      {"bad argument",
       "set-background-enabled",
       {{"enabled", "no"}},
       false,
       equals("invalid args `enabled` for command `\"set-background-enabled\"`: invalid type: "
              "string \"no\", expected a boolean")},
      {"missing argument", "open-external-url", Json::object(), false,
       equals("invalid args `url` for command `\"open-external-url\"`: command "
              "\"open-external-url\" missing required key url")},
  };
#ifdef QUELLON_TEST_SERVER_CERT
  // Answered from a task off the main thread. Only where the build's update server is this
  // machine's https://localhost:3443, where nothing listens here: a fast transport error.
  calls.push_back(
      {"check-for-update", "check-for-update", Json::object(), false, [](const Json& answer) {
         // Compares the beginning of the message, so whatever follows the port number may vary.
         // The is_string test comes first because get<std::string> throws on any other type.
         const std::string start =
             "بررسی یا نصب به\u200Cروزرسانی ممکن نشد: Failed to connect to localhost "
             "port 3443";
         return answer.is_string() && answer.get<std::string>().rfind(start, 0) == 0;
       }});
#endif
  return calls;
}

// Starts every call at once, counts how often each promise settles, and returns per kind the
// distinct answers with their numbers, the histogram of settle counts and the events heard.
Json run_concurrent(PageServer& server, const std::vector<Call>& calls, int total) {
  // The page gets just what it needs to make the calls; `ok` and `expected` stay here, and the
  // answers are judged in expect_every_answer.
  Json plan = Json::array();
  for (const auto& call : calls)
    plan.push_back({{"kind", call.kind}, {"command", call.command}, {"args", call.args}});
  // The dumped plan is pasted in as a JavaScript literal. The setting is put to false and the
  // load-ping listener awaited before the first call, so no ping can precede its listener. The
  // page stops waiting after 240 s, inside the 300 s allowed here, so calls that never settle come
  // back as a count under "0" in the histogram instead of a timeout. Answers are keyed by their
  // JSON text, which collapses thousands of equal ones into one entry with a number.
  return server.eval("const plan = " + plan.dump() + ", total = " + std::to_string(total) + R"(;
      await QuellonDesktop.invoke('set-background-enabled', {enabled: false});
      let pings = 0;
      await QuellonDesktop.listen('load-ping', (e) => { if (e.payload === 7) pings++; });
      const settles = new Uint32Array(total);
      const answers = {};
      let settled = 0;
      const record = (i, ok, value) => {
        settles[i]++;
        settled++;
        const byValue = answers[plan[i % plan.length].kind] ||= {};
        const key = JSON.stringify([ok, value]);
        byValue[key] = (byValue[key] || 0) + 1;
      };
      const started = performance.now();
      for (let i = 0; i < total; i++) {
        const call = plan[i % plan.length];
        QuellonDesktop.invoke(call.command, call.args).then(
          (value) => record(i, true, value), (reason) => record(i, false, reason));
      }
      const deadline = started + 240000;
      while (settled < total && performance.now() < deadline)
        await new Promise((r) => setTimeout(r, 50));
      const elapsed = performance.now() - started;
      // Late second answers and the last events have a moment to arrive.
      await new Promise((r) => setTimeout(r, 1000));
      const histogram = {};
      for (const n of settles) histogram[n] = (histogram[n] || 0) + 1;
      return {answers, histogram, pings, elapsed};)",
                     300s);
}

// Checks the summary from run_concurrent against the same list and total that produced it; a
// different order or total would shift the expected share of each kind.
void expect_every_answer(const Json& result, const std::vector<Call>& calls, int total) {
  ASSERT_TRUE(result.is_object()) << result.dump();
  // The histogram maps a settle count to the number of calls that had it. A call that never
  // settled would add a "0" key, one settled twice a "2" key, and either breaks the equality.
  EXPECT_EQ(result["histogram"], Json({{"1", total}})) << "settle counts per call";
  const int kinds = static_cast<int>(calls.size());
  for (int k = 0; k < kinds; ++k) {
    const Call& call = calls[k];
    SCOPED_TRACE(call.kind);
    int seen = 0;
    for (const auto& [key, count] : result["answers"][call.kind].items()) {
      // The key is the text of [ok, value]. JSON writes undefined inside an array as null, so a
      // call that resolves with nothing matches equals(nullptr).
      const Json answer = Json::parse(key);
      EXPECT_EQ(answer[0], call.ok) << key;
      EXPECT_TRUE(call.expected(answer[1])) << key;
      seen += count.get<int>();
    }
    // Call i uses entry i % kinds, so the first total % kinds entries get one more. For 10000
    // calls and nine kinds, 10000 / 9 is 1111 with remainder 1: entry 0 expects 1112, the rest
    // 1111.
    EXPECT_EQ(seen, total / kinds + (k < total % kinds ? 1 : 0));
    if (call.command == "event.emit") {
      EXPECT_EQ(result["pings"], seen) << "one event per emit";
    }
  }
}

class Load : public ::testing::Test {
 protected:
  void start() {
    shell.start();
    ASSERT_TRUE(server.wait_for_pages(1)) << shell.output();
  }
  // The shell on a driver page that reaches it over the message channel.
  void start_on_channel_page() {
    // Registered before the shell starts, so the page is there when the driver page navigates to
    // it.
    server.serve("/pages/channel.html", kChannelPage);
    ASSERT_NO_FATAL_FAILURE(start());
    (void)server.run("setTimeout(() => { location.href = '/pages/channel.html'; }, 200);", 3s);
    // The first load was the driver page, the second is the channel page. The navigation is put
    // off by 200 ms so that the script that asks for it can finish before its page goes away.
    ASSERT_TRUE(server.wait_for_pages(2));
    // This call makes the bridge try its URL scheme and fall back, so it has to come before the
    // search for the fallback message in the output.
    EXPECT_EQ(server.eval("return (await QuellonDesktop.invoke('desktop-context')).version;"),
              "0.1.5");
    ASSERT_NE(shell.output().find(kFallback), std::string::npos) << shell.output();
  }
  // The common body of both load tests. The caller has already brought up the page for the
  // transport it wants; `transport` is just a label for the printed timing.
  void concurrent_invokes_settle_once_with_their_answers(const char* transport) {
    const auto calls = mixed_calls();
    const Json result = run_concurrent(server, calls, kConcurrentInvokes);
    expect_every_answer(result, calls, kConcurrentInvokes);
    std::printf("%s: %d invokes settled in %.0f ms\n", transport, kConcurrentInvokes,
                result.value("elapsed", 0.0));
    EXPECT_EQ(server.eval("return (await QuellonDesktop.invoke('desktop-context')).productName;"),
              "Quellon Office")
        << "the shell still answers";
    EXPECT_TRUE(shell.running());
    // GLib marks failed runtime checks with this word and carries on, so a shell that is still
    // running does not rule them out.
    EXPECT_EQ(occurrences(shell.output(), "CRITICAL"), 0) << shell.output();
  }

  // Declared before the shell, so it is destroyed after it: the page's server outlives the process
  // that talks to it.
  PageServer server;
  ShellProcess shell;
};

TEST_F(Load, TenThousandConcurrentInvokesOverTheSchemeSettleOnceWithTheirAnswers) {
  // An ASSERT inside a helper returns from that helper alone; this wrapper ends the test as well.
  ASSERT_NO_FATAL_FAILURE(start());
  concurrent_invokes_settle_once_with_their_answers("scheme");
  EXPECT_EQ(occurrences(shell.output(), kFallback), 0) << shell.output();
}

TEST_F(Load, TenThousandConcurrentInvokesOverTheMessageChannelSettleOnceWithTheirAnswers) {
  ASSERT_NO_FATAL_FAILURE(start_on_channel_page());
  concurrent_invokes_settle_once_with_their_answers("channel");
}

#ifdef QUELLON_TEST_SERVER_CERT

std::string offered_update_manifest() {
  utsname name{};
  uname(&name);
  Json platforms = Json::object();
  // The key follows the machine the test runs on, for example linux-x86_64-app. Version 0.1.6 is
  // above the shell's 0.1.5, so a check has something to offer.
  platforms[std::string("linux-") + name.machine + "-app"] = {
      {"url", std::string(kUpdateServerOrigin) + "/downloads/quellon-office-0.1.6.tar.gz"},
      {"signature", "unused by a check"}};
  return Json{{"version", "0.1.6"}, {"platforms", platforms}}.dump();
}

// The page starts an update check and is reloaded while the server holds the manifest; the
// answer that comes afterwards has no caller. The new page sees none of it: no settlement, no
// event, no error, and its own check gets its own answer. The command ran once.
class ReloadDuringUpdateCheck : public Load {
 protected:
  void run(bool over_channel) {
    // The answer and the hold are in place before the shell starts, so even the first check is
    // kept waiting.
    updates.answer(kUpdateManifestPath, {.body = offered_update_manifest()});
    updates.hold(kUpdateManifestPath);
    if (over_channel)
      ASSERT_NO_FATAL_FAILURE(start_on_channel_page());
    else
      ASSERT_NO_FATAL_FAILURE(start());
    // 1 over the scheme and 2 over the channel, where the driver page came first; the reload is
    // then load 2 or 3.
    const int pages = server.pages_loaded();

    // The promise is not awaited, so eval returns while the check is still out.
    server.eval("QuellonDesktop.invoke('check-for-update').catch(() => {});");
    // Reloading before the request has reached the server would leave no check in flight to test.
    ASSERT_TRUE(wait_until([&] { return updates.hits(kUpdateManifestPath) == 1; }));
    (void)server.run("setTimeout(() => location.reload(), 100);", 3s);
    ASSERT_TRUE(server.wait_for_pages(pages + 1));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(updates.hits(kUpdateManifestPath), 1) << "the reload sent the check again";

    // Listeners and error handlers go in while the old answer is still held, so anything it causes
    // in the new page is recorded. Results are kept on window because later evals read them.
    server.eval(R"(
      window.heard = [];
      for (const name of ['desktop-update-progress', 'desktop-notification-link',
                          'tray-check-update', 'deep-link://new-url'])
        await QuellonDesktop.listen(name, (e) => heard.push(e.event));
      addEventListener('error', (e) => heard.push('error: ' + e.message));
      addEventListener('unhandledrejection', (e) => heard.push('rejection: ' + e.reason));
      window.own = [];
      QuellonDesktop.invoke('check-for-update').then(
        (v) => own.push(['ok', v]), (e) => own.push(['error', e]));)");
    // Both checks are now waiting at the server, so the release lets the orphaned answer and the
    // new page's own answer out together.
    ASSERT_TRUE(wait_until([&] { return updates.hits(kUpdateManifestPath) == 2; }));

    updates.release(kUpdateManifestPath);
    ASSERT_TRUE(wait_until([&] { return server.eval("return own.length;") == 1; }));
    // Time for a second settlement or a stray event to arrive; without it the checks below could
    // pass too early.
    std::this_thread::sleep_for(1s);

    // Exactly one entry, so a second settlement would fail here. The notes and date are null
    // because the manifest carries neither.
    EXPECT_EQ(server.eval("return own;"), Json::array({Json::array({"ok",
                                                                    {{"currentVersion", "0.1.5"},
                                                                     {"version", "0.1.6"},
                                                                     {"notes", nullptr},
                                                                     {"date", nullptr},
                                                                     {"target", "linux"}}})}));
    EXPECT_EQ(server.eval("return heard;"), Json::array());
    EXPECT_EQ(server.eval("return (await QuellonDesktop.invoke('desktop-context')).version;"),
              "0.1.5");
    EXPECT_EQ(updates.hits(kUpdateManifestPath), 2);
    EXPECT_TRUE(shell.running());
    const std::string output = shell.output();
    EXPECT_EQ(occurrences(output, "CRITICAL"), 0) << output;
    if (!over_channel) {
      // Over the channel this message is expected, since start_on_channel_page insists on it; here
      // it would mean the bridge had left the URL scheme.
      EXPECT_EQ(occurrences(output, kFallback), 0) << "the reload sent the check again\n" << output;
    }
  }

  UpdateServer updates;
};

// The engine cancels the old page's request, or drops the reply to its message with the page;
// the shell's late answer goes nowhere.
TEST_F(ReloadDuringUpdateCheck, OverTheSchemeTheLateAnswerGoesNowhere) {
  run(false);
}

TEST_F(ReloadDuringUpdateCheck, OverTheMessageChannelTheLateAnswerGoesNowhere) {
  run(true);
}

#endif

}  // namespace
}  // namespace quellon::e2e
