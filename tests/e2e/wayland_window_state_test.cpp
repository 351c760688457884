// The main window's state file when the shell runs on a Wayland compositor, where a program can
// neither learn nor choose where its window is: sizes and the maximised state still travel, and
// the position fields keep what an X session wrote.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "common/json.h"
#include "harness/desktop.h"
#include "harness/page_server.h"
#include "harness/shell_process.h"

namespace quellon::e2e {
namespace {

struct Record {
  int width, height, x, y, prev_x, prev_y;
  bool maximized;
};

// The file as the shell writes it, for a main window that is shown, decorated and not full screen.
std::string state_file_text(const Record& r) {
  std::ostringstream text;
  text << "{\n  \"main\": {\n"
       << "    \"width\": " << r.width << ",\n    \"height\": " << r.height << ",\n"
       << "    \"x\": " << r.x << ",\n    \"y\": " << r.y << ",\n"
       << "    \"prev_x\": " << r.prev_x << ",\n    \"prev_y\": " << r.prev_y << ",\n"
       << "    \"maximized\": " << (r.maximized ? "true" : "false") << ",\n"
       << "    \"visible\": true,\n    \"decorated\": true,\n    \"fullscreen\": false\n  }\n}";
  return text.str();
}

class WaylandWindowState : public ::testing::Test {
 protected:
  void SetUp() override {
    if (leg_session() != Session::Wayland) GTEST_SKIP() << "needs with-desktop.sh --wayland";
  }

  // Starts the shell on `session` (again on the same home after a quit) and waits for its window.
  void start(Session session = Session::Wayland, std::map<std::string, std::string> env = {}) {
    if (session == Session::X11) {
      env["GDK_BACKEND"] = "x11";
      env["WAYLAND_DISPLAY"] = "";
    }
    shell.emplace(ShellProcess::Options{.env = env, .binary = {}, .root = home.path()});
    shell->start();
    ASSERT_TRUE(server.wait_for_pages(++pages)) << shell->output();
    auto shown = wait_for_main_window(20s, session);
    ASSERT_TRUE(shown) << shell->output();
    window = *shown;
  }

  void quit() {
    server.run("await QuellonDesktop.invoke('quit-application')", 2s);  // the answer may not come
    ASSERT_EQ(shell->wait_exit(20s), 0) << shell->output();
  }

  // Waits until the compositor shows the window so, then lets the shell take in the change.
  void expect_size(int width, int height) {
    bool reached = wait_until([&] {
      auto g = window_geometry(window);
      return g && g->width == width && g->height == height;
    });
    ASSERT_TRUE(reached) << "expected " << width << "x" << height << ", shown "
                         << window_geometry(window).value_or(WindowGeometry{});
    std::this_thread::sleep_for(300ms);
    server.eval("return null");
  }

  std::filesystem::path state_path() const {
    return home.path() / "config" / kIdentifier / ".window-state.json";
  }
  std::string read_state() const {
    std::ifstream in(state_path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void write_state(const std::string& text) {
    std::filesystem::create_directories(state_path().parent_path());
    std::ofstream(state_path(), std::ios::binary) << text;
  }

  PageServer server;
  TempDir home;
  std::optional<ShellProcess> shell;
  std::string window;
  int pages = 0;
};

TEST_F(WaylandWindowState, AnX11PositionSurvivesAWaylandSessionAndIsAppliedAtTheNextX11Start) {
  const Record x11_file{1100, 700, 200, 150, 120, 90, false};
  write_state(state_file_text(x11_file));
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(expect_size(1100, 700));
  resize_window(window, 1000, 720);
  ASSERT_NO_FATAL_FAILURE(expect_size(1000, 720));
  ASSERT_NO_FATAL_FAILURE(quit());
  EXPECT_EQ(read_state(), state_file_text({1000, 720, 200, 150, 120, 90, false}));

  ASSERT_NO_FATAL_FAILURE(start(Session::X11));
  EXPECT_TRUE(wait_until([&] {
    return frame_placement(window) == WindowGeometry{200, 150, 1000, 720};
  })) << frame_placement(window).value_or(WindowGeometry{});
}

TEST_F(WaylandWindowState, SizeAndMaximisedStateAreSavedAndTheRestartAsksForThemAgain) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(expect_size(1280, 820));
  ASSERT_NO_FATAL_FAILURE(quit());
  // A first run has no position to record: the fields keep their defaults.
  EXPECT_EQ(read_state(), state_file_text({1280, 820, 0, 0, 0, 0, false}));

  ASSERT_NO_FATAL_FAILURE(start());
  resize_window(window, 1100, 760);
  ASSERT_NO_FATAL_FAILURE(expect_size(1100, 760));
  set_window_maximized(window, true);
  ASSERT_TRUE(wait_until([&] {
    auto g = window_geometry(window);
    return window_maximized(window) && g && g->width == 1600;  // the whole output
  }));
  std::this_thread::sleep_for(300ms);
  server.eval("return null");
  ASSERT_NO_FATAL_FAILURE(quit());
  const std::string maximised = state_file_text({1100, 760, 0, 0, 0, 0, true});
  EXPECT_EQ(read_state(), maximised);

  // The protocol log shows the shell's own requests: this compositor keeps the window floating
  // at the restored size and does not answer the maximise request (a tiling desktop maximises by
  // tiling), so the request itself is what the shell controls here.
  ASSERT_NO_FATAL_FAILURE(start(Session::Wayland, {{"WAYLAND_DEBUG", "client"}}));
  ASSERT_NO_FATAL_FAILURE(expect_size(1100, 760));
  std::string log = shell->output();
  EXPECT_NE(log.find(".set_maximized()"), std::string::npos);
}

}  // namespace
}  // namespace quellon::e2e
