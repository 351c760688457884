// How the window shows the page beyond the bridge: spell checking and the dark style.
#include <gtest/gtest.h>

#include "harness/desktop.h"
#include "harness/page_server.h"
#include "harness/settings_portal.h"
#include "harness/shell_process.h"

namespace quellon::e2e {
namespace {

TEST(PageView, SpellCheckingIsOnInPersianAndEnglish) {
  PageServer server;
  ShellProcess::Options options;
  options.env = {{"G_MESSAGES_DEBUG", "quellon-backend"}, {"LC_ALL", "C.UTF-8"}};
  ShellProcess shell(options);
  std::string window;
  ASSERT_TRUE(start_until_shown(shell, server, window));
  // The engine names only the languages whose dictionaries it loaded.
  EXPECT_NE(shell.output().find("spell checking in fa_IR en_US\n"), std::string::npos)
      << shell.output();
}

TEST(PageView, TheDarkStyleFollowsTheDesktopsSettingsPortalWithoutARestart) {
  SettingsPortal portal(1);
  PageServer server;
  ShellProcess shell;
  std::string window;
  ASSERT_TRUE(start_until_shown(shell, server, window));
  auto dark = [&] {
    return server.eval("return matchMedia('(prefers-color-scheme: dark)').matches;") == true;
  };
  EXPECT_TRUE(wait_until(dark, 10s)) << "read at start";
  portal.set_color_scheme(2);
  EXPECT_TRUE(wait_until([&] { return !dark(); }, 10s)) << "light, told through SettingChanged";
  portal.set_color_scheme(1);
  EXPECT_TRUE(wait_until(dark, 10s)) << "dark again";
}

}  // namespace
}  // namespace quellon::e2e
