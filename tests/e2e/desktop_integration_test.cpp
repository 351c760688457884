// What the desktop sees of the window besides its page: its icon, and in this development build
// the page developers' inspector.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "harness/desktop.h"
#include "harness/page_server.h"
#include "harness/shell_process.h"

namespace quellon::e2e {
namespace {

namespace fs = std::filesystem;

// The sizes in the window's _NET_WM_ICON, as xprop describes them ("Icon (48 x 48):").
std::vector<std::string> icon_sizes(const std::string& window) {
  std::istringstream said(run_program({"xprop", "-id", window, "_NET_WM_ICON"}));
  std::vector<std::string> sizes;
  for (std::string line; std::getline(said, line);)
    if (auto at = line.find("Icon ("); at != std::string::npos)
      sizes.push_back(line.substr(at + 6, line.find(')', at) - at - 6));
  return sizes;
}

class DesktopIntegration : public ::testing::Test {
 protected:
  std::string start(std::map<std::string, std::string> env = {}) {
    shell = std::make_unique<ShellProcess>(
        ShellProcess::Options{.env = std::move(env), .binary = {}, .root = {}});
    shell->start();
    EXPECT_TRUE(server.wait_for_pages(++shells)) << shell->output();
    auto window = wait_for_main_window();
    EXPECT_TRUE(window) << shell->output();
    return window.value_or("");
  }

  // The inspector opens docked below the page, which then gets less of the window's height, or
  // in a window of its own.
  bool inspector_open(const std::string& window) {
    if (run_program({"wmctrl", "-l"}).find("Web Inspector") != std::string::npos) return true;
    auto geometry = window_geometry(window);
    const Json page_height = server.eval("return window.innerHeight;");
    return geometry && page_height.is_number() && page_height.get<int>() < geometry->height - 100;
  }

  PageServer server;
  std::unique_ptr<ShellProcess> shell;
  int shells = 0;
};

TEST_F(DesktopIntegration, WindowIconComesFromTheIconThemeElseIsBuiltIn) {
  // Not installed: the built-in 32 x 32 picture.
  std::string window = start({{"XDG_DATA_DIRS", "/usr/share"}});
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(icon_sizes(window), std::vector<std::string>{"32 x 32"});
  shell->kill_now();
  ASSERT_TRUE(wait_until([&] { return !find_window(kMainWindowTitle); }));

  // Installed: the theme's icon named after the application id (here only its 48 x 48 file).
  TempDir share;
  fs::path apps = share.path() / "icons/hicolor/48x48/apps";
  fs::create_directories(apps);
  fs::copy_file(fs::path(QUELLON_SOURCE_DIR) / "resources/icons/48x48.png",
                apps / (std::string(kIdentifier) + ".png"));
  window = start({{"XDG_DATA_DIRS", share.path().string() + ":/usr/share"}});
  ASSERT_FALSE(window.empty());
  const auto sizes = icon_sizes(window);
  EXPECT_NE(std::find(sizes.begin(), sizes.end(), "48 x 48"), sizes.end())
      << testing::PrintToString(sizes);
}

TEST_F(DesktopIntegration, InspectorOpensWithTheEnvironmentSwitchOrTheKey) {
  std::string window = start();
  ASSERT_FALSE(window.empty());
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(inspector_open(window));
  run_program({"xdotool", "windowactivate", "--sync", window, "key", "ctrl+shift+i"});
  EXPECT_TRUE(wait_until([&] { return inspector_open(window); }));
  shell->kill_now();
  ASSERT_TRUE(wait_until([] { return !find_window(kMainWindowTitle); }));

  window = start({{"QUELLON_INSPECTOR", "1"}});
  ASSERT_FALSE(window.empty());
  EXPECT_TRUE(wait_until([&] { return inspector_open(window); }));
}

}  // namespace
}  // namespace quellon::e2e
