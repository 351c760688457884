// The main window's place, size and state across runs: written at exit, applied at the next start.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "common/json.h"
#include "harness/desktop.h"
#include "harness/page_server.h"
#include "harness/shell_process.h"
#include "harness/tray_host.h"

namespace quellon::e2e {
namespace {

// Where the window manager shows a window: the top-left corner of its frame (the outer position
// that the state file holds) and the size of its client area.
using Placement = WindowGeometry;

std::optional<Placement> placement(const std::string& id) {
  return frame_placement(id);
}

// The file as the shell writes it, for a main window that is shown, decorated and not full screen.
std::string state_file_text(const Placement& p, int prev_x, int prev_y, bool visible = true) {
  std::ostringstream text;
  text << "{\n  \"main\": {\n"
       << "    \"width\": " << p.width << ",\n    \"height\": " << p.height << ",\n"
       << "    \"x\": " << p.x << ",\n    \"y\": " << p.y << ",\n"
       << "    \"prev_x\": " << prev_x << ",\n    \"prev_y\": " << prev_y << ",\n"
       << "    \"maximized\": false,\n    \"visible\": " << (visible ? "true" : "false") << ",\n"
       << "    \"decorated\": true,\n    \"fullscreen\": false\n  }\n}";
  return text.str();
}

class WindowState : public ::testing::Test {
 protected:
  // Starts the shell, again on the same home after a quit, and waits for its window on screen.
  void start() {
    shell.start();
    ASSERT_TRUE(server.wait_for_pages(++pages)) << shell.output();
    auto shown = wait_for_main_window();
    ASSERT_TRUE(shown);
    window = *shown;
  }

  void quit() {
    server.run("await QuellonDesktop.invoke('quit-application')", 2s);  // the answer may not come
    ASSERT_EQ(shell.wait_exit(20s), 0) << shell.output();
  }

  // Waits until the window manager shows the window so, then lets the shell take in the events:
  // a move counts once the window has stood still for a moment (200 ms). A call answered by the
  // shell's main loop comes after the window manager's events there (a loaded shell can lag
  // behind the display); the second, after that moment, comes after the move has counted.
  void expect_placement(const Placement& expected) {
    bool reached = wait_until([&] { return placement(window) == expected; });
    ASSERT_TRUE(reached) << "expected " << expected << ", shown "
                         << placement(window).value_or(Placement{});
    const std::string call = "await QuellonDesktop.invoke('desktop-context');";
    server.eval(call);
    std::this_thread::sleep_for(400ms);
    server.eval(call);
  }

  // Moves the window (frame) twice and resizes it: ends at `to`, with `via` as the place before.
  void move_and_resize(const Placement& via, const Placement& to) {
    Placement now = placement(window).value_or(Placement{});
    move_window(window, via.x, via.y);
    ASSERT_NO_FATAL_FAILURE(expect_placement({via.x, via.y, now.width, now.height}));
    move_window(window, to.x, to.y);
    ASSERT_NO_FATAL_FAILURE(expect_placement({to.x, to.y, now.width, now.height}));
    resize_window(window, to.width, to.height);
    ASSERT_NO_FATAL_FAILURE(expect_placement(to));
  }

  std::filesystem::path state_path() const { return shell.config_dir() / ".window-state.json"; }

  std::string read_state() const {
    std::ifstream in(state_path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  void write_state(const std::string& text) {
    std::filesystem::create_directories(shell.config_dir());
    std::ofstream(state_path(), std::ios::binary) << text;
  }

  PageServer server;
  ShellProcess shell;
  std::string window;
  int pages = 0;
};

const Placement kVia{120, 90, 0, 0};
const Placement kMoved{300, 220, 1000, 700};

TEST_F(WindowState, TheGeometryAtExitIsWrittenAndTheNextStartPutsTheWindowThere) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(move_and_resize(kVia, kMoved));
  ASSERT_NO_FATAL_FAILURE(quit());
  const std::string saved = state_file_text(kMoved, kVia.x, kVia.y);
  EXPECT_EQ(read_state(), saved);

  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(placement(window), kMoved);
  ASSERT_NO_FATAL_FAILURE(quit());
  // Placing the window at start is no move of the user's: the previous position survives.
  EXPECT_EQ(read_state(), saved);
}

TEST_F(WindowState, ThePageIsRefusedTheServiceOperations) {
  ASSERT_NO_FATAL_FAILURE(start());
  const std::pair<const char*, const char*> calls[] = {
      {"window_state.filename", "{}"},
      {"window_state.save_window_state", "{flags: 63}"},
      {"window_state.restore_state", "{label: 'main', flags: 63}"},
  };
  for (const auto& [operation, args] : calls) {
    auto outcome = server.run("return await QuellonDesktop.invoke('" + std::string(operation) +
                              "', " + args + ")");
    ASSERT_TRUE(outcome) << operation;
    EXPECT_FALSE(outcome->ok) << operation;
    EXPECT_EQ(outcome->value, "Command " + std::string(operation) + " not allowed by ACL");
  }
  EXPECT_FALSE(std::filesystem::exists(state_path())) << "nothing is written before the exit";
}

TEST_F(WindowState, APositionOnNoMonitorIsNotAppliedButTheSizeIs) {
  write_state(state_file_text({5000, 5000, 1100, 700}, 5000, 5000));
  ASSERT_NO_FATAL_FAILURE(start());
  auto shown = placement(window);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->width, 1100);
  EXPECT_EQ(shown->height, 700);
  // On the 1600 x 1000 screen.
  EXPECT_TRUE(shown->x >= 0 && shown->x < 1600 && shown->y >= 0 && shown->y < 1000) << *shown;
}

TEST_F(WindowState, AWindowMaximisedAtExitComesBackMaximisedOverItsLastPlace) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(move_and_resize(kVia, kMoved));
  set_window_maximized(window, true);
  ASSERT_TRUE(
      wait_until([&] { return window_maximized(window) && placement(window)->width == 1600; }));
  std::this_thread::sleep_for(600ms);  // the move settles
  server.eval("return null");
  ASSERT_NO_FATAL_FAILURE(quit());
  Json saved = Json::parse(read_state())["main"];
  EXPECT_EQ(saved["maximized"], true);
  EXPECT_EQ(saved["width"], kMoved.width);
  EXPECT_EQ(saved["height"], kMoved.height);
  EXPECT_EQ(saved["prev_x"], kMoved.x);
  EXPECT_EQ(saved["prev_y"], kMoved.y);

  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_TRUE(wait_until([&] { return window_maximized(window); }));
  set_window_maximized(window, false);
  EXPECT_TRUE(wait_until([&] { return !window_maximized(window) && placement(window) == kMoved; }))
      << placement(window).value_or(Placement{});
}

TEST_F(WindowState, AFileWhoseRecordLacksAKeyIsIgnoredLikeAFirstRun) {
  std::string text = state_file_text(kMoved, 0, 0);
  const std::string fullscreen = ",\n    \"fullscreen\": false";
  text.erase(text.find(fullscreen), fullscreen.size());
  write_state(text);
  ASSERT_NO_FATAL_FAILURE(start());
  auto shown = placement(window);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->width, 1280);
  EXPECT_EQ(shown->height, 820);
  ASSERT_NO_FATAL_FAILURE(quit());
  Json saved = Json::parse(read_state())["main"];
  EXPECT_EQ(saved.size(), 10u);
  EXPECT_EQ(saved["width"], 1280);
  EXPECT_EQ(saved["fullscreen"], false);
}

TEST_F(WindowState, AClosedWindowIsSavedAsItWasWhenTheCloseWasAsked) {
  struct Case {
    const char* settings;
    bool hides;  // background mode keeps the shell running with the window hidden
  };
  const Case cases[] = {{R"({"backgroundEnabled": true})", true},
                        {R"({"backgroundEnabled": false})", false}};
  TrayHost status_area;  // a shown tray: the close hides the window rather than minimising it
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    std::filesystem::remove(state_path());
    std::filesystem::create_directories(shell.data_dir());
    std::ofstream(shell.data_dir() / "desktop-settings.json") << c.settings;
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(move_and_resize(kVia, kMoved));
    request_close(window);
    if (c.hides) {
      ASSERT_TRUE(wait_until([&] { return !window_viewable(window); }));
      ASSERT_NO_FATAL_FAILURE(quit());
    } else {
      ASSERT_EQ(shell.wait_exit(20s), 0) << shell.output();
    }
    EXPECT_EQ(read_state(), state_file_text(kMoved, kVia.x, kVia.y, /*visible=*/!c.hides));
  }
}

}  // namespace
}  // namespace quellon::e2e
