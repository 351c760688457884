// Launching the running shell from the desktop: launchers call org.freedesktop.Application.Activate
// on its bus name (the desktop entry is D-Bus activatable), which brings the window back the way a
// second launch does, with the launcher's activation token. Open (a deep link) does not.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "harness/desktop.h"
#include "harness/page_server.h"
#include "harness/shell_process.h"
#include "harness/tray_host.h"

namespace quellon::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kOpen = "باز کردن Quellon Office";

// `gdbus call ... Activate` with the platform data given in GVariant text.
int activate(const std::string& platform_data) {
  int status = -1;
  run_program({"gdbus", "call", "--session", "--dest", kIdentifier, "--object-path",
               "/com/quellon/officedesktop", "--method", "org.freedesktop.Application.Activate",
               platform_data},
              &status);
  return status;
}

class LauncherActivation : public ::testing::Test {
 protected:
  void start() {
    ASSERT_TRUE(start_until_shown(shell, server, window));
    ASSERT_TRUE(tray->wait_for_item()) << shell.output();
  }
  void close_window(bool minimises) {
    request_close(window);
    if (minimises)
      ASSERT_TRUE(wait_until([&] { return window_minimized(window); }));
    else
      ASSERT_TRUE(wait_until([&] { return !find_window(kMainWindowTitle); }));
  }
  bool revealed() {
    return wait_until([&] {
      return window_viewable(window) && active_window() == window && !window_minimized(window);
    });
  }
  std::string startup_id() { return run_program({"xprop", "-id", window, "_NET_STARTUP_ID"}); }

  PageServer server;
  ShellProcess shell;
  std::optional<TrayHost> tray;
  std::string window;
};

TEST_F(LauncherActivation, ActivateRevealsWithTheLaunchersTokenButOpenDoesNot) {
  tray.emplace();  // a shown tray: a close hides the window
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(close_window(/*minimises=*/false));
  EXPECT_EQ(activate("@a{sv} {}"), 0);  // a launcher that hands over no token
  EXPECT_TRUE(revealed());
  EXPECT_TRUE(shell.running());

  ASSERT_NO_FATAL_FAILURE(close_window(/*minimises=*/false));
  ASSERT_EQ(run_program({"gdbus", "call", "--session", "--dest", kIdentifier, "--object-path",
                         "/com/quellon/officedesktop", "--method",
                         "org.freedesktop.Application.Open", "['quellon://doc/1']", "{}"}),
            "()\n");
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(find_window(kMainWindowTitle)) << "Open revealed the window";

  EXPECT_EQ(activate("{'activation-token': <'e2e-launcher-token-1'>}"), 0);
  EXPECT_TRUE(revealed());
  // The token reached the window: X11 carries it as the window's startup id. Under Wayland GTK
  // hands it to the compositor's xdg-activation, which tells nothing back.
  if (leg_session() == Session::X11) {
    EXPECT_NE(startup_id().find("e2e-launcher-token-1"), std::string::npos) << startup_id();
  }
}

// Without a host a close minimises; every way back un-minimises and focuses. X only: the Wayland
// leg's compositor does not minimise.
TEST_F(LauncherActivation, AMinimisedWindowComesBackFromActivateASecondLaunchAndTheTray) {
  tray.emplace(/*with_host=*/false);
  ASSERT_NO_FATAL_FAILURE(start());

  ASSERT_NO_FATAL_FAILURE(close_window(/*minimises=*/true));
  EXPECT_EQ(activate("@a{sv} {}"), 0);
  EXPECT_TRUE(revealed());

  ASSERT_NO_FATAL_FAILURE(close_window(/*minimises=*/true));
  ShellProcess later(ShellProcess::Options{.env = {}, .binary = {}, .root = shell.root()});
  later.start();
  EXPECT_EQ(later.wait_exit(10s), 0) << later.output();
  EXPECT_TRUE(revealed());

  ASSERT_NO_FATAL_FAILURE(close_window(/*minimises=*/true));
  tray->click(kOpen);
  EXPECT_TRUE(revealed());
}

// What the user's command and the desktop entry start is the installed launcher: it hands the
// launch to the running instance and ends, without becoming a second shell.
TEST_F(LauncherActivation, ASecondLaunchThroughTheInstalledCommandRevealsTheHiddenWindow) {
  const fs::path prefix = shell.root() / "prefix";
  int installed = -1;
  const std::string said = run_program(
      {QUELLON_CMAKE_COMMAND, "--install", QUELLON_BUILD_DIR, "--prefix", prefix.native()},
      &installed);
  ASSERT_EQ(installed, 0) << said;
  tray.emplace(/*with_host=*/true);
  ASSERT_NO_FATAL_FAILURE(start());

  ASSERT_NO_FATAL_FAILURE(close_window(/*minimises=*/false));
  ShellProcess later(
      ShellProcess::Options{.env = {},
                            .binary = (prefix / "bin" / "quellon-office-desktop").native(),
                            .root = shell.root()});
  later.start();
  EXPECT_EQ(later.wait_exit(10s), 0) << later.output();
  EXPECT_TRUE(revealed());
  EXPECT_EQ(count_windows(kMainWindowTitle), 1);
  EXPECT_TRUE(shell.running());
}

}  // namespace
}  // namespace quellon::e2e
