// What the page stores in the engine (cookies, local storage) is there at the next launch, after
// a quit and after the session ended the shell; and no other user can read it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>

#include "harness/desktop.h"
#include "harness/page_server.h"
#include "harness/shell_process.h"

namespace quellon::e2e {
namespace {

class WebsiteData : public ::testing::Test {
 protected:
  // The same home for every launch, as one user's.
  void start() {
    shell.emplace(ShellProcess::Options{.env = {}, .binary = {}, .root = home.path()});
    shell->start();
    ASSERT_TRUE(server.wait_for_pages(++pages)) << shell->output();
  }
  Json stored() {
    return server.eval(R"(
      const cookies = Object.fromEntries(document.cookie.split('; ').filter(Boolean)
                                           .map((c) => c.split('=')));
      return {cookies, local: localStorage.getItem('draft')};)");
  }

  TempDir home;
  PageServer server;
  std::optional<ShellProcess> shell;
  int pages = 0;
};

TEST_F(WebsiteData, PersistentCookieAndLocalStorageSurviveAQuitAndASigterm) {
  ASSERT_NO_FATAL_FAILURE(start());
  server.eval(R"(
    document.cookie = 'sid=s3cr3t; max-age=86400; path=/';
    document.cookie = 'tab=2; path=/';
    localStorage.setItem('draft', 'first');)");
  EXPECT_EQ(stored(),
            Json::parse(R"({"cookies": {"sid": "s3cr3t", "tab": "2"}, "local": "first"})"));
  (void)server.run("await QuellonDesktop.invoke('quit-application')", 2s);
  ASSERT_EQ(shell->wait_exit(20s), 0) << shell->output();

  // A session cookie ends with the session, as in a browser.
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(stored(), Json::parse(R"({"cookies": {"sid": "s3cr3t"}, "local": "first"})"));
  server.eval(R"(
    document.cookie = 'sid=renewed; max-age=86400; path=/';
    localStorage.setItem('draft', 'second');)");
  ::kill(shell->pid(), SIGTERM);
  ASSERT_EQ(shell->wait_exit(20s), 0) << shell->output();

  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(stored(), Json::parse(R"({"cookies": {"sid": "renewed"}, "local": "second"})"));
  EXPECT_TRUE(std::filesystem::exists(shell->data_dir() / "cookies.sqlite"));
}

mode_t mode_of(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Directories an older version left readable by everyone are tightened at start; the cookie
// database (signed-in sessions) and its companions are the user's alone from the first cookie on.
TEST_F(WebsiteData, DataAndCacheAreTheUsersAlone) {
  namespace fs = std::filesystem;
  const fs::path data = home.path() / "data" / kIdentifier;
  const fs::path cache = home.path() / "cache" / kIdentifier;
  fs::create_directories(data);
  fs::create_directories(cache / "old-entries");
  std::ofstream(cache / "old-entries" / "document") << "cached";
  fs::permissions(data, fs::perms(0755));
  fs::permissions(cache / "old-entries" / "document", fs::perms(0644));

  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_EQ(shell->data_dir(), data);
  ASSERT_EQ(shell->cache_dir(), cache);
  server.eval("document.cookie = 'sid=s3cr3t; max-age=86400; path=/';");
  (void)server.run("await QuellonDesktop.invoke('quit-application')", 2s);
  ASSERT_EQ(shell->wait_exit(20s), 0) << shell->output();

  EXPECT_EQ(mode_of(data), 0700u);
  EXPECT_EQ(mode_of(cache), 0700u);
  EXPECT_EQ(mode_of(cache / "old-entries"), 0700u);
  EXPECT_EQ(mode_of(cache / "old-entries" / "document"), 0600u);
  bool found = false;
  for (const auto& entry : fs::directory_iterator(data)) {
    if (!entry.path().filename().native().starts_with("cookies.sqlite")) continue;
    found = found || entry.path().filename() == "cookies.sqlite";
    EXPECT_EQ(mode_of(entry.path()), 0600u) << entry.path();
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace quellon::e2e
