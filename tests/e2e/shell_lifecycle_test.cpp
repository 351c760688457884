// The shell's window and its life cycle: size limits, close-to-background, exit.
#include <gtest/gtest.h>

#include <fstream>

#include "harness/desktop.h"
#include "harness/page_server.h"
#include "harness/shell_process.h"
#include "harness/tray_host.h"

namespace quellon::e2e {
namespace {

// Each test calls start() itself, so it can write the settings file before the shell runs. Members
// are destroyed in reverse order, so the shell goes before the page server and the tray host it
// uses.
class ShellLifecycle : public ::testing::Test {
 protected:
  void start() { ASSERT_TRUE(start_until_shown(shell, server, window)); }
  void write_settings(const std::string& text) {
    // A file stream creates no directories, and before the first start this one may not exist. The
    // temporary stream closes at the end of its statement, so the text is written before the next
    // step.
    std::filesystem::create_directories(shell.data_dir());
    std::ofstream(shell.data_dir() / "desktop-settings.json") << text;
  }

  // A desktop that shows tray icons: a close in background mode hides the window into the tray.
  TrayHost status_area;
  PageServer server;
  ShellProcess shell;
  std::string window;
};

TEST_F(ShellLifecycle, OpensAtItsConfiguredSizeAndKeepsItsMinimum) {
  start();
  auto geometry = window_geometry(window);
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->width, 1280);
  EXPECT_EQ(geometry->height, 820);
  EXPECT_EQ(active_window(), window);

  // A compositor may show the asked size for a moment before the client's minimum applies.
  resize_window(window, 400, 300);
  // The result is ignored on purpose: the checks below then report the size reached, where the
  // requested 400x300 must have become 960x640.
  wait_until([&] {
    auto now = window_geometry(window);
    return now && now->width == 960 && now->height == 640;
  });
  geometry = window_geometry(window);
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->width, 960);
  EXPECT_EQ(geometry->height, 640);
}

TEST_F(ShellLifecycle, CloseHidesTheWindowWhenNoSettingsFileExists) {
  start();
  request_close(window);
  EXPECT_TRUE(wait_until([&] { return !window_viewable(window); }));
  // A window also vanishes when its process ends, so only a wait that yields no exit status shows
  // that the close merely hid it.
  EXPECT_FALSE(shell.wait_exit(1500ms).has_value()) << "the shell must keep running";
  EXPECT_EQ(server.eval("return (await QuellonDesktop.invoke('get-background-settings')).enabled"),
            true);
}

TEST_F(ShellLifecycle, CloseEndsTheProcessWhenBackgroundModeIsOff) {
  write_settings(R"({"backgroundEnabled": false})");
  start();
  request_close(window);
  EXPECT_EQ(shell.wait_exit(20s), 0) << shell.output();
}

TEST_F(ShellLifecycle, EachCloseReadsTheFileAnew) {
  start();  // no file: background mode on at startup
  write_settings(R"({"backgroundEnabled": false})");
  request_close(window);
  EXPECT_EQ(shell.wait_exit(20s), 0) << shell.output();

  // The opposite change: off at startup, on before the close, so the window must hide.
  ShellProcess second;
  std::filesystem::create_directories(second.data_dir());
  std::ofstream(second.data_dir() / "desktop-settings.json") << R"({"backgroundEnabled": false})";
  second.start();
  // The first shell's load was page 1 on this shared server.
  ASSERT_TRUE(server.wait_for_pages(2));
  auto shown = wait_for_main_window();
  ASSERT_TRUE(shown);
  std::ofstream(second.data_dir() / "desktop-settings.json") << R"({"backgroundEnabled": true})";
  std::string id = *shown;
  request_close(id);
  EXPECT_TRUE(wait_until([&] { return !window_viewable(id); }));
  EXPECT_FALSE(second.wait_exit(1500ms).has_value());
}

TEST(ShellStartup, WithoutADisplayTheBuildFailsWithItsMessage) {
  ShellProcess shell({.env = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, .binary = {}, .root = {}});
  shell.start();
  EXPECT_EQ(shell.wait_exit(30s), 101);
  // Searching backwards from position 0 can match only at the very start, so the message must open
  // the output.
  EXPECT_EQ(shell.output().rfind("error while building Quellon Office: ", 0), 0u) << shell.output();
}

}  // namespace
}  // namespace quellon::e2e
