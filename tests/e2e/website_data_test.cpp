// What the page stores in the engine (cookies, local storage) is there at the next launch, after
// a quit and after the session ended the shell.
#include <gtest/gtest.h>
#include <signal.h>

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

}  // namespace
}  // namespace quellon::e2e
