#include "backend/gtk/processes/xdg_open_launcher.h"
#include "backend/gtk/processes/engine_environment.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include "support/files.h"

namespace quellon::backend {
namespace {

namespace fs = std::filesystem;

using quellon::support::read_file;

// Puts a directory holding a recording `xdg-open` first on PATH for the test's duration.
class XdgOpenLauncherTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) /
           ("xdg-open-test-" + std::to_string(getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "bin");
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
  }

  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    fs::remove_all(dir_);
  }

  // The fake records its arguments one per line, what it read on stdin, where its stdout goes,
  // whether descriptor `leak_fd` reached it and its environment, then exits with `exit_code`.
  void install_fake(int exit_code, int leak_fd = -1) {
    const fs::path script = dir_ / "bin" / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "out='" << (dir_ / "record").string() << "'\n"
                          << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.args\"\n"
                          << "/bin/cat > \"$out.stdin\"\n"
                          << "target=$(/bin/readlink /proc/$$/fd/1)\n"
                          << "echo \"$target\" > \"$out.stdout\"\n"
                          << "if [ -e /proc/$$/fd/" << leak_fd << " ]; then echo yes; else "
                          << "echo no; fi > \"$out.leak\"\n"
                          << "/usr/bin/env > \"$out.env\"\n"
                          << "exit " << exit_code << "\n";
    fs::permissions(script, fs::perms::owner_all);
    setenv("PATH", ((dir_ / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
  }

  // Opens `url` and runs this thread's main loop until the launcher reports.
  static Status<> open_and_wait(const std::string& url) {
    std::optional<Status<>> outcome;
    XdgOpenLauncher().open(url, [&](Status<> done) { outcome.emplace(std::move(done)); });
    while (!outcome) g_main_context_iteration(nullptr, TRUE);
    return *outcome;
  }

  std::string recorded(const char* what) const {
    return read_file(dir_ / (std::string("record.") + what));
  }

  fs::path dir_;
  std::string saved_path_;
};

TEST_F(XdgOpenLauncherTest, PassesTheUrlAsOneArgumentWithNothingElseAttached) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);  // inheritable on purpose
  install_fake(0, pipe_fds[0]);
  const std::string url = "https://example.com/a%20b?q=$(touch%20x);c&d='e'#f";

  const auto status = open_and_wait(url);

  close(pipe_fds[0]);
  close(pipe_fds[1]);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(recorded("args"), url + "\n");
  EXPECT_EQ(recorded("stdin"), "");
  EXPECT_EQ(recorded("stdout"), "/dev/null\n");
  EXPECT_EQ(recorded("leak"), "no\n");
  EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
}

// What the shell set for the engine's processes stays out of the handler; an entry the user had
// set before is the user's, for the engine and the handler alike.
TEST_F(XdgOpenLauncherTest, TheEnginesEntriesStayOutOfTheHandler) {
  setenv("QUELLON_TEST_USERS", "mine", 1);
  set_for_the_engine("QUELLON_TEST_USERS", "engine", false);
  set_for_the_engine("QUELLON_TEST_ENGINE", "1", false);
  EXPECT_STREQ(std::getenv("QUELLON_TEST_USERS"), "mine");
  EXPECT_STREQ(std::getenv("QUELLON_TEST_ENGINE"), "1");
  for (const auto& [entry, engine_only] : std::vector<std::pair<const char*, bool>>{
           {"QUELLON_TEST_ENGINE=1", true},
           {"QUELLON_TEST_ENGINE=", true},
           {"QUELLON_TEST_ENGINEX=1", false},
           {"QUELLON_TEST_ENGIN=1", false},
           {"QUELLON_TEST_ENGINE", false},
           {"QUELLON_TEST_USERS=mine", false},
       })
    EXPECT_EQ(is_for_the_engine(entry), engine_only) << entry;
  install_fake(0);

  const auto status = open_and_wait("https://example.com/");

  ASSERT_TRUE(status.ok()) << status.error();
  const std::string environment = "\n" + recorded("env");
  EXPECT_NE(environment.find("\nQUELLON_TEST_USERS=mine\n"), std::string::npos) << environment;
  EXPECT_EQ(environment.find("\nQUELLON_TEST_ENGINE="), std::string::npos) << environment;
}

TEST_F(XdgOpenLauncherTest, NonZeroExitIsAFailure) {
  install_fake(3);
  const auto status = open_and_wait("mailto:someone@example.com");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "xdg-open exited with status 3");
  EXPECT_EQ(recorded("args"), "mailto:someone@example.com\n");
}

TEST_F(XdgOpenLauncherTest, MissingProgramIsAFailure) {
  setenv("PATH", (dir_ / "bin").c_str(), 1);  // empty directory
  const auto status = open_and_wait("https://example.com/");
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().find("xdg-open could not be started"), std::string::npos)
      << status.error();
}

// Some handlers wait for the browser to exit; the caller must not wait with them. This handler
// ends when the test lets it (or after 30 s, when open() would have waited for it).
TEST_F(XdgOpenLauncherTest, ReturnsAtOnceAndReportsWhenTheHandlerEnds) {
  const fs::path go = dir_ / "go";
  const fs::path script = dir_ / "bin" / "xdg-open";
  std::ofstream(script) << "#!/bin/sh\nfor i in $(seq 600); do [ -e '" << go.string()
                        << "' ] && exit 0; sleep 0.05; done\nexit 9\n";
  fs::permissions(script, fs::perms::owner_all);
  setenv("PATH", ((dir_ / "bin").string() + ":/usr/bin:/bin").c_str(), 1);

  std::optional<Status<>> outcome;
  XdgOpenLauncher().open("https://example.com/", [&](Status<> done) { outcome.emplace(done); });
  for (int i = 0; i < 10; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(outcome) << "reported before the handler ended";
  std::ofstream(go) << "";
  while (!outcome) g_main_context_iteration(nullptr, TRUE);
  EXPECT_TRUE(outcome->ok()) << outcome->error();
}

}  // namespace
}  // namespace quellon::backend
