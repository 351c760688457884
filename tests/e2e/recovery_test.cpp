// Never a dead end: the window comes back from a dead web process and from a frontend that cannot
// be reached, answers the keys users expect, quits from the desktop's launcher, and lets the page
// hear every orderly exit.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "harness/desktop.h"
#include "harness/page_server.h"
#include "harness/shell_process.h"
#ifdef QUELLON_TEST_SERVER_CERT
#include "harness/update_server.h"
#endif

namespace quellon::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kPageShown = "the shell's page shows ";
constexpr const char* kStateFile = ".window-state.json";

// The shell with the log lines of its window's recovery, among them what its own page shows.
ShellProcess::Options logged(ShellProcess::Options options = {}) {
  options.env["G_MESSAGES_DEBUG"] = "quellon-backend";
  return options;
}

// The engine's web processes of the shell (its direct children of that name).
std::vector<pid_t> web_processes(pid_t shell) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string id = entry.path().filename();
    if (id.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string name = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == shell && name.starts_with("WebKitWebProces")) found.push_back(std::stoi(id));
  }
  return found;
}

// Whether a process of the shell runs with `entry` (NAME=VALUE) in its environment.
bool has_environment(pid_t pid, const std::string& entry) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ");
  for (std::string line; std::getline(in, line, '\0');)
    if (line == entry) return true;
  return false;
}

void kill_web_processes(pid_t shell) {
  auto pids = web_processes(shell);
  ASSERT_FALSE(pids.empty()) << "no web process";
  for (pid_t pid : pids) ::kill(pid, SIGKILL);
}

// Each page the shell showed of its own, as the log reports it, in order.
std::vector<Json> shell_pages(const ShellProcess& shell) {
  std::vector<Json> pages;
  std::istringstream lines(shell.output());
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find(kPageShown);
    if (at == std::string::npos) continue;
    Json page = Json::parse(line.substr(at + std::string(kPageShown).size()), nullptr, false);
    if (page.is_object()) pages.push_back(page);
  }
  return pages;
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// What makes the shell's page its own: Persian, right to left, no bridge, no origin, one link.
void expect_shells_page(const Json& page, const std::string& title) {
  EXPECT_EQ(page.value("title", ""), title) << page.dump();
  EXPECT_EQ(page.value("dir", ""), "rtl");
  EXPECT_EQ(page.value("lang", ""), "fa");
  EXPECT_EQ(page.value("bridge", ""), "undefined");
  EXPECT_EQ(page.value("origin", ""), "null");
  EXPECT_EQ(page.value("links", 0), 1);
  EXPECT_TRUE(has(page.value("text", ""), "تلاش دوباره"));
}

void remember_safe_graphics(const ShellProcess& shell) {
  fs::create_directories(shell.config_dir());
  std::ofstream(shell.config_dir() / "view-preferences.json") << R"({"safeGraphics": true})";
}

bool bridge_answers(PageServer& server, std::chrono::milliseconds timeout) {
  auto outcome = server.run("return typeof (await QuellonDesktop.invoke('desktop-context'));",
                            std::max(timeout, std::chrono::milliseconds(500)));
  return outcome && outcome->ok && outcome->value == "object";
}

std::chrono::milliseconds left(Clock::time_point deadline) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
}

TEST(Recovery, AKilledWebProcessIsReplacedAndTheBridgeAnswersWithinTenSeconds) {
  PageServer server;
  ShellProcess shell(logged());
  shell.start();
  ASSERT_TRUE(server.wait_for_pages(1)) << shell.output();
  ASSERT_TRUE(wait_for_main_window());
  ASSERT_NO_FATAL_FAILURE(kill_web_processes(shell.pid()));
  const auto deadline = Clock::now() + 10s;
  ASSERT_TRUE(server.wait_for_pages(2, left(deadline))) << shell.output();
  EXPECT_TRUE(bridge_answers(server, left(deadline))) << shell.output();
  EXPECT_TRUE(has(shell.output(), "the web process crashed; loading http://localhost:3002/"));
  EXPECT_TRUE(shell_pages(shell).empty()) << "a single death reloads at once";
}

// Deaths in a row within a minute: at once, then the shell's page for 2 s, then for 4 s, and the
// page is back each time. Safe graphics is on already, so the early deaths restart nothing.
TEST(Recovery, DeathsInARowBackOffWithTheShellsPageBetween) {
  PageServer server;
  ShellProcess shell(logged());
  remember_safe_graphics(shell);
  shell.start();
  ASSERT_TRUE(server.wait_for_pages(1)) << shell.output();
  ASSERT_TRUE(wait_for_main_window());
  for (int death = 1; death <= 3; ++death) {
    SCOPED_TRACE(death);
    ASSERT_NO_FATAL_FAILURE(kill_web_processes(shell.pid()));
    ASSERT_TRUE(server.wait_for_pages(death + 1, 20s)) << shell.output();
  }
  EXPECT_TRUE(bridge_answers(server, 10s));
  const std::string output = shell.output();
  EXPECT_TRUE(has(output, "waiting 2000 ms")) << output;
  EXPECT_TRUE(has(output, "waiting 4000 ms")) << output;
  auto pages = shell_pages(shell);
  ASSERT_EQ(pages.size(), 2u) << output;
  for (const auto& page : pages) expect_shells_page(page, "صفحه ناگهان بسته شد");
}

TEST(Recovery, TwoEarlyDeathsRestartWithSafeGraphicsAndLaterStartsKeepIt) {
  PageServer server;
  ShellProcess shell(logged());
  shell.start();
  ASSERT_TRUE(server.wait_for_pages(1)) << shell.output();
  ASSERT_TRUE(wait_for_main_window());
  ASSERT_NO_FATAL_FAILURE(kill_web_processes(shell.pid()));
  ASSERT_TRUE(server.wait_for_pages(2, 10s)) << shell.output();
  ASSERT_NO_FATAL_FAILURE(kill_web_processes(shell.pid()));
  // The same process, started again through the launcher.
  ASSERT_TRUE(server.wait_for_pages(3, 30s)) << shell.output();
  EXPECT_TRUE(bridge_answers(server, 10s));
  const auto restarted = web_processes(shell.pid());
  ASSERT_FALSE(restarted.empty());
  for (pid_t pid : restarted)
    EXPECT_TRUE(has_environment(pid, "LIBGL_ALWAYS_SOFTWARE=1")) << "the engine draws in software";
  EXPECT_TRUE(has(shell.output(), "starting again with the software GL driver"));
  EXPECT_TRUE(has(shell.output(), "the engine draws with the software GL driver"));
  std::ifstream in(shell.config_dir() / "view-preferences.json");
  const Json saved = Json::parse(in, nullptr, false);
  EXPECT_EQ(saved.value("safeGraphics", false), true) << saved.dump();
  ::kill(shell.pid(), SIGTERM);
  ASSERT_EQ(shell.wait_exit(20s), 0) << shell.output();

  ShellProcess::Options same_home;
  same_home.root = shell.root();
  ShellProcess again(logged(same_home));
  again.start();
  ASSERT_TRUE(server.wait_for_pages(4)) << again.output();
  EXPECT_TRUE(has(again.output(), "the engine draws with the software GL driver"))
      << again.output();
}

TEST(Recovery, StartedWithTheServerDownTheShellsPageGivesWayToTheAppByItself) {
  ShellProcess shell(logged());
  shell.start();
  ASSERT_TRUE(wait_for_main_window());
  ASSERT_TRUE(wait_until([&] { return !shell_pages(shell).empty(); })) << shell.output();
  const Json page = shell_pages(shell).front();
  expect_shells_page(page, "سرور در دسترس نیست");
  EXPECT_TRUE(has(page.value("text", ""), "localhost")) << page.dump();

  PageServer server;
  ASSERT_TRUE(server.wait_for_pages(1, 35s)) << shell.output();
  EXPECT_TRUE(bridge_answers(server, 10s));
}

#ifdef QUELLON_TEST_SERVER_CERT
// The update server's certificate is one only the updater trusts: to the engine it is a stranger.
TEST(Recovery, AnUntrustedCertificateNamesTheHostAndOffersNoWayPast) {
  UpdateServer untrusted;
  untrusted.answer("/", {200, "<html><body>past the certificate</body></html>"});
  PageServer server;
  ShellProcess shell(logged());
  shell.start();
  ASSERT_TRUE(server.wait_for_pages(1)) << shell.output();
  (void)server.run("setTimeout(() => { location.href = 'https://localhost:3443/'; }, 0);", 3s);
  ASSERT_TRUE(wait_until([&] { return !shell_pages(shell).empty(); })) << shell.output();
  const Json page = shell_pages(shell).front();
  expect_shells_page(page, "اتصال امن نیست");
  EXPECT_TRUE(has(page.value("text", ""), "localhost")) << page.dump();
  EXPECT_EQ(untrusted.hits("/"), 0);
}
#endif

class Keys : public ::testing::Test {
 protected:
  void SetUp() override {
    shell.start();
    ASSERT_TRUE(server.wait_for_pages(++pages)) << shell.output();
    auto found = wait_for_main_window();
    ASSERT_TRUE(found);
    window = *found;
  }
  // Keys typed into a text field of the page still reach the window.
  void focus_text_field() {
    EXPECT_EQ(server.eval(R"(
      const field = document.createElement('input');
      document.body.append(field);
      field.focus();
      return document.activeElement === field;)"),
              true);
  }

  PageServer server;
  ShellProcess shell;
  std::string window;
  int pages = 0;
};

TEST_F(Keys, ReloadGoBackAndQuitFromTheKeyboard) {
  for (const char* keys : {"ctrl+r", "F5", "shift+F5"}) {
    SCOPED_TRACE(keys);
    focus_text_field();
    press_keys(window, keys);
    ASSERT_TRUE(server.wait_for_pages(++pages)) << shell.output();
  }
  // Back to the driver, loaded anew (it says hello) or restored from the back-forward cache (it
  // reports its pageshow; its polling does not survive the cache).
  server.eval(R"(addEventListener('pageshow', (e) => {
      if (e.persisted) report({back: location.pathname});
    });)");
  server.serve("/pages/second.html",
               "<script>fetch('/report', {method: 'POST', body: '\"second\"'});</script>");
  (void)server.run("setTimeout(() => { location.href = '/pages/second.html'; }, 0);", 3s);
  ASSERT_TRUE(server.wait_for_report([](const Json& report) { return report == "second"; }));
  press_keys(window, "alt+Left");
  const Json back = {{"back", "/"}};
  EXPECT_TRUE(wait_until([&] {
    auto reports = server.reports();
    return server.pages_loaded() > pages ||
           std::find(reports.begin(), reports.end(), back) != reports.end();
  })) << shell.output();

  press_keys(window, "ctrl+q");
  EXPECT_EQ(shell.wait_exit(20s), 0) << shell.output();
  EXPECT_TRUE(fs::exists(shell.config_dir() / kStateFile));
}

// Keys that come while the shell is too busy to read anything (here: stopped) reach it once it
// reads again, as they would from a keyboard the desktop had before the shell started.
TEST_F(Keys, KeysThatComeWhileTheShellIsBusyReachItLater) {
  ASSERT_EQ(::kill(-shell.pid(), SIGSTOP), 0);
  press_keys(window, "ctrl+q");
  ASSERT_EQ(::kill(-shell.pid(), SIGCONT), 0);
  EXPECT_EQ(shell.wait_exit(20s), 0) << shell.output();
}

TEST_F(Keys, TheDesktopEntrysQuitActionExitsThroughTheNormalPath) {
  int status = -1;
  run_program({"gdbus", "call", "--session", "--dest", "com.quellon.officedesktop", "--object-path",
               "/com/quellon/officedesktop", "--method",
               "org.freedesktop.Application.ActivateAction", "quit", "[]", "{}"},
              &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(shell.wait_exit(20s), 0) << shell.output();
  EXPECT_TRUE(fs::exists(shell.config_dir() / kStateFile));
}

// The page's own reports of what it heard, sent with navigator.sendBeacon as a page would send its
// last edits; they must have arrived when the process has ended.
TEST(ExitNotice, ThePageHearsVisibilityChangeAndPageHideBeforeEachExit) {
  PageServer server;
  int pages = 0;
  const std::vector<std::pair<std::string, std::function<void(ShellProcess&, const std::string&)>>>
      exits = {
          {"quit action",
           [](ShellProcess&, const std::string&) {
             run_program({"gdbus", "call", "--session", "--dest", "com.quellon.officedesktop",
                          "--object-path", "/com/quellon/officedesktop", "--method",
                          "org.freedesktop.Application.ActivateAction", "quit", "[]", "{}"});
           }},
          {"ctrl+q",
           [](ShellProcess&, const std::string& window) { press_keys(window, "ctrl+q"); }},
          {"SIGTERM",
           [](ShellProcess& shell, const std::string&) { ::kill(shell.pid(), SIGTERM); }},
      };
  for (const auto& [name, leave] : exits) {
    SCOPED_TRACE(name);
    ShellProcess shell;
    shell.start();
    ASSERT_TRUE(server.wait_for_pages(++pages)) << shell.output();
    auto window = wait_for_main_window();
    ASSERT_TRUE(window);
    server.eval(R"(
      const tell = (event) => navigator.sendBeacon('/report', JSON.stringify(
          {exit: ')" +
                name + R"(', event, state: document.visibilityState}));
      document.addEventListener('visibilitychange', () => tell('visibilitychange'));
      window.addEventListener('pagehide', () => tell('pagehide'));)");
    leave(shell, *window);
    ASSERT_EQ(shell.wait_exit(20s), 0) << shell.output();
    std::vector<std::string> heard;
    for (const auto& report : server.reports())
      if (report.is_object() && report.value("exit", "") == name)
        heard.push_back(report.value("event", "") + ":" + report.value("state", ""));
    // Dispatched in this order; two beacons may arrive in either.
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (std::vector<std::string>{"pagehide:hidden", "visibilitychange:hidden"}));
  }
}

}  // namespace
}  // namespace quellon::e2e
