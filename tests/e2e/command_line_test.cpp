// The shell's own options are answered on the spot: a running instance is neither reached nor
// revealed, and no display is needed.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "harness/desktop.h"
#include "harness/page_server.h"
#include "harness/shell_process.h"
#include "harness/tray_host.h"

namespace quellon::e2e {
namespace {

namespace fs = std::filesystem;

class CommandLine : public ::testing::Test {
 protected:
  struct Launch {
    std::optional<int> status;
    std::string output;  // standard output and error
  };

  // The same user (same root, so the same runtime directory and socket) starting the shell again
  // with `arguments`; its output goes to a file of its own.
  Launch launch(const std::string& name, const std::string& arguments,
                std::map<std::string, std::string> env = {}) {
    const fs::path launcher = first.bin_dir() / name;
    const fs::path output = first.root() / (name + ".out");
    std::ofstream(launcher) << "#!/bin/sh\nexec '" << QUELLON_LAUNCHER_BINARY << "' " << arguments
                            << " >'" << output.string() << "' 2>&1\n";
    fs::permissions(launcher, fs::perms::owner_all);
    ShellProcess later(ShellProcess::Options{
        .env = std::move(env), .binary = launcher.string(), .root = first.root()});
    later.start();
    Launch result{later.wait_exit(10s), {}};
    std::ifstream in(output);
    result.output.assign(std::istreambuf_iterator<char>(in), {});
    return result;
  }

  // A desktop that shows tray icons: a close in background mode hides the window into the tray.
  TrayHost status_area;
  PageServer server;
  ShellProcess first;
};

TEST_F(CommandLine, HelpVersionAndUnknownOptionsLeaveTheRunningInstanceHidden) {
  first.start();
  ASSERT_TRUE(server.wait_for_pages(1)) << first.output();
  auto window = wait_for_main_window();
  ASSERT_TRUE(window);
  request_close(*window);  // background mode is on without a settings file: this hides it
  ASSERT_TRUE(wait_until([&] { return !window_viewable(*window); }));

  const Launch version = launch("version", "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "Quellon Office " QUELLON_SHELL_VERSION "\n");

  // No display at all: the help does not need one.
  const Launch help =
      launch("help", "quellon://open/doc/7 --help", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind("Usage: quellon-office-desktop [LINK...]\n", 0), 0u) << help.output;
  EXPECT_NE(help.output.find("--version"), std::string::npos);

  const Launch unknown = launch("unknown", "--bogus");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.output, "quellon-office-desktop: unknown option '--bogus' (try --help)\n");

  // A launch of the first instance would have revealed it by now.
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(window_viewable(*window));
  EXPECT_TRUE(first.running());
  EXPECT_EQ(server.pages_loaded(), 1);

  // And a plain later launch still reaches it, so the quiet above was not a broken socket.
  const Launch plain = launch("plain", "quellon://open/doc/7");
  EXPECT_EQ(plain.status, 0) << plain.output;
  EXPECT_TRUE(wait_until([&] { return window_viewable(*window); }));
}

}  // namespace
}  // namespace quellon::e2e
