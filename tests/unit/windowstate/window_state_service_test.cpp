/*
 * Checks WindowStateService against fake windows that log the calls made on them. Records enter
 * the cache through load or a first-run capture, restore applies them to a window, the move,
 * resize and close handlers update them, and save or save_at_exit writes them back. The tests look
 * at the fake's changes for what was applied, at cached for what is remembered, and at the file
 * for what is stored. The fixture's service and window keep their state between the cases of a
 * table, so such tables load the record again for each case.
 */
#include "windowstate/window_state_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "fake_window.h"
#include "state_dir.h"

namespace quellon::windowstate {
namespace {

using fakes::FakeWindow;
using testing::StateDir;
using Calls = std::vector<std::string>;

// A missing fixture is recorded as a test failure, but the function still returns, with an empty
// string.
std::string read_fixture(const std::string& name) {
  std::ifstream in(std::string(QUELLON_TEST_DATA_DIR) + "/windowstate/" + name, std::ios::binary);
  if (!in) ADD_FAILURE() << "missing fixture " << name;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A normal window at (100, 50), 800 x 600, on the first monitor.
const WindowStateRecord kSaved{800, 600, 100, 50, 7, 8, false, true, true, false};

// The fixture's window has the fake's default label, "main", which is why the records are stored
// under that name.
class WindowStateServiceTest : public ::testing::Test {
 protected:
  // Writes `records` as the state file and loads it.
  void load(const std::map<std::string, WindowStateRecord>& records) {
    dir.write(testing::state_text(records));
    service.load();
  }

  StateDir dir;
  WindowStateService service{dir.resolver()};
  FakeWindow window;
};

TEST_F(WindowStateServiceTest, RestoreAppliesTheRecordInOrder) {
  // This record has 0, 0 as its position and 300, 200 as the one before it. A maximised window is
  // placed at the previous position, so the expected call is set_outer_position(300,200), which
  // must come before maximize.
  WindowStateRecord maximized{1000, 700, 0, 0, 300, 200, true, true, false, true};
  WindowStateRecord hidden = kSaved;
  hidden.visible = false;
  struct Case {
    const char* name;
    WindowStateRecord record;
    StateFlags flags;
    Calls expected;
  };
  const Case cases[] = {
      {"maximised: placed at its previous position, then sized, then maximised",
       maximized,
       StateFlags::All,
       {"set_decorations(false)", "set_outer_position(300,200)", "set_inner_size(1000x700)",
        "maximize", "set_fullscreen(true)", "show", "focus"}},
      {"hidden record is not shown",
       hidden,
       StateFlags::All,
       {"set_decorations(true)", "set_outer_position(100,50)", "set_inner_size(800x600)",
        "set_fullscreen(false)"}},
      {"only the flags asked for",
       maximized,
       StateFlags::Size | StateFlags::Visible,
       {"set_inner_size(1000x700)", "show", "focus"}},
  };
  for (const auto& c : cases) {
    load({{"main", c.record}});
    // A new window for each case starts with an empty call log.
    FakeWindow fresh;
    ASSERT_TRUE(service.restore(fresh, c.flags).ok()) << c.name;
    EXPECT_EQ(fresh.changes(), c.expected) << c.name;
    // A restore applies the record without changing it, even when only some of the flags are asked
    // for.
    EXPECT_EQ(service.cached("main"), c.record) << c.name;
  }
}

TEST_F(WindowStateServiceTest, PositionIsAppliedOnlyWhenACornerLiesOnAMonitor) {
  // The first monitor covers x from 0 to 1919 and y from 0 to 1079; the second covers -5000 to
  // -4001 in both directions, with a gap between the two.
  window.monitor_areas = {{{0, 0}, {1920, 1080}}, {{-5000, -5000}, {1000, 1000}}};
  struct Case {
    const char* name;
    int32_t x, y;
    uint32_t width, height;
    bool placed;
  };
  // Left and top edges belong to a monitor, right and bottom edges do not. With a width of 800, x
  // = -800 puts the right corners at 0, on the monitor, while -801 puts them at -1, off it. The
  // window at -10, -10 sized 2000 x 1200 reaches 1990, 1190, so its four corners all miss the
  // monitor that it covers.
  const Case cases[] = {
      {"top-left corner on the left and top edges", 0, 0, 800, 600, true},
      {"right corners on the left edge", -800, 100, 800, 600, true},
      {"right corners one pixel left of it", -801, 100, 800, 600, false},
      {"left corners on the right edge", 1920, 100, 800, 600, false},
      {"top corners on the bottom edge", 100, 1080, 800, 600, false},
      {"covers the monitor with no corner on it", -10, -10, 2000, 1200, false},
      {"on the second monitor", -4500, -4500, 800, 600, true},
      {"on a display no longer attached", 5000, 5000, 800, 600, false},
  };
  for (const auto& c : cases) {
    WindowStateRecord record = kSaved;
    record.x = c.x;
    record.y = c.y;
    record.width = c.width;
    record.height = c.height;
    load({{"main", record}});
    // The window is reused, so the calls of the previous case have to go first.
    window.calls.clear();
    ASSERT_TRUE(service.restore(window, StateFlags::Position | StateFlags::Size).ok()) << c.name;
    Calls expected;
    if (c.placed)
      expected.push_back("set_outer_position(" + std::to_string(c.x) + "," + std::to_string(c.y) +
                         ")");
    // The size is applied even when the position is refused.
    expected.push_back("set_inner_size(" + std::to_string(c.width) + "x" +
                       std::to_string(c.height) + ")");
    EXPECT_EQ(window.changes(), expected) << c.name;
  }
}

TEST_F(WindowStateServiceTest, FirstRunCapturesTheWindowAndShowsIt) {
  // visible is false because the window is captured before it is shown. The previous position
  // stays 0, 0, as there was no move yet.
  WindowStateRecord captured{1280, 820, 40, 30, 0, 0, false, false, true, false};
  struct Case {
    const char* name;
    std::optional<std::string> file;
  };
  const Case cases[] = {
      {"no file", std::nullopt},
      {"a default record counts as nothing saved", testing::state_text({{"main", {}}})},
      {"one record lacks fullscreen: whole file ignored", read_fixture("missing_fullscreen.json")},
  };
  for (const auto& c : cases) {
    StateDir fresh_dir;
    if (c.file) fresh_dir.write(*c.file);
    WindowStateService fresh{fresh_dir.resolver()};
    fresh.load();
    if (c.file) {
      EXPECT_EQ(fresh.cached("settings"), std::nullopt) << c.name;
    }
    FakeWindow hidden_window;
    fresh.on_window_ready(hidden_window);
    EXPECT_EQ(hidden_window.changes(), (Calls{"show", "focus"})) << c.name;
    EXPECT_EQ(fresh.cached("main"), captured) << c.name;
  }
}

TEST_F(WindowStateServiceTest, CaptureKeepsDefaultsOutsideTheFlags) {
  // Nothing was loaded, so the restore captures the window instead. With only Size asked for, the
  // position stays at its default although the window stands at 40, 30, and without Visible the
  // window is not shown.
  ASSERT_TRUE(service.restore(window, StateFlags::Size).ok());
  EXPECT_EQ(window.changes(), Calls{});
  WindowStateRecord expected;
  expected.width = 1280;
  expected.height = 820;
  EXPECT_EQ(service.cached("main"), expected);
}

TEST_F(WindowStateServiceTest, FailuresEndTheRestoreAndWindowReadyStillTracks) {
  load({{"main", kSaved}});
  window.failing = {"set_inner_size"};
  auto restored = service.restore(window, StateFlags::All);
  ASSERT_FALSE(restored.ok());
  EXPECT_EQ(restored.error(), "fake: set_inner_size failed");
  // The failing call is itself in the log. The steps before it are not undone, and the fullscreen,
  // show and focus steps after it are not tried.
  EXPECT_EQ(window.changes(), (Calls{"set_decorations(true)", "set_outer_position(100,50)",
                                     "set_inner_size(800x600)"}));

  // A first-run capture that fails still leaves a record to track.
  FakeWindow broken("settings");
  broken.failing = {"inner_size"};
  service.on_window_ready(broken);
  // The record holds just the defaults, but it has to exist: moves and resizes of a window without
  // a cached record are ignored.
  EXPECT_EQ(service.cached("settings"), WindowStateRecord{});
}

TEST_F(WindowStateServiceTest, ResizeIsRecordedOnlyForANormalWindow) {
  struct Case {
    const char* name;
    bool maximized, decorated, resizable, minimized;
    bool recorded;
  };
  // A maximised window's size is skipped only if the window is also decorated and resizable; when
  // either is missing, 1500 x 900 is recorded as for a normal window.
  const Case cases[] = {
      {"normal", false, true, true, false, true},
      {"minimised", false, true, true, true, false},
      {"maximised", true, true, true, false, false},
      {"maximised but undecorated", true, false, true, false, true},
      {"maximised but not resizable", true, true, false, false, true},
  };
  for (const auto& c : cases) {
    // Puts kSaved back, so that a size recorded by one case does not carry over into the next.
    load({{"main", kSaved}});
    window.maximized = c.maximized;
    window.decorated = c.decorated;
    window.resizable = c.resizable;
    window.minimized = c.minimized;
    service.on_resized(window, {1500, 900});
    WindowStateRecord expected = kSaved;
    if (c.recorded) expected.width = 1500, expected.height = 900;
    EXPECT_EQ(service.cached("main"), expected) << c.name;
  }
}

TEST_F(WindowStateServiceTest, MovesShiftThePreviousPosition) {
  load({{"main", kSaved}});
  // kSaved starts at 100, 50. This move makes the position 300, 310 and the previous one 100, 50;
  // the next makes them 0, 0 and 300, 310.
  service.on_moved(window, {300, 310});
  service.on_moved(window, {0, 0});
  WindowStateRecord expected = kSaved;
  expected.prev_x = 300, expected.prev_y = 310, expected.x = 0, expected.y = 0;
  EXPECT_EQ(service.cached("main"), expected);

  window.minimized = true;
  // Windows reports this position for a minimised window. Recording it would put the window off
  // the screen at the next start and lose the real previous position.
  service.on_moved(window, {-32000, -32000});
  EXPECT_EQ(service.cached("main"), expected);

  // Only a cached record changes.
  FakeWindow untracked("other");
  service.on_moved(untracked, {5, 5});
  service.on_resized(untracked, {5, 5});
  EXPECT_EQ(service.cached("other"), std::nullopt);
}

TEST_F(WindowStateServiceTest, ChangesMadeByARestoreAreNotRecorded) {
  WindowStateRecord maximized = kSaved;
  maximized.maximized = true;
  load({{"main", maximized}});
  // The window reports its moves and resizes from inside the setters.
  int reported = 0;
  // This runs inside restore on the same thread, so a guard that on_moved waited for would hang
  // here; the event has to be dropped instead.
  window.while_moving = [&](platform::PhysicalPosition position) {
    ++reported;
    service.on_moved(window, position);
  };
  window.while_resizing = [&](platform::PhysicalSize size) {
    ++reported;
    service.on_resized(window, size);
  };
  ASSERT_TRUE(service.restore(window, StateFlags::All).ok());
  // Shows that both callbacks ran; otherwise the unchanged record would prove nothing.
  EXPECT_EQ(reported, 2);
  // The maximised record is placed at its previous position 7, 8. Had that move been recorded, the
  // position would now be 7, 8 and the previous one 100, 50.
  EXPECT_EQ(service.cached("main"), maximized);

  // Once the restore is over, the guard is free again.
  window.maximized = false;
  service.on_moved(window, {1, 2});
  EXPECT_EQ(service.cached("main")->x, 1);
}

TEST_F(WindowStateServiceTest, UpdateFromWindowKeepsTheLastNormalGeometry) {
  struct Case {
    const char* name;
    bool maximized, minimized;
    platform::PhysicalSize size;
    WindowStateRecord expected;
  };
  // Maximised and minimised windows keep the saved size and position, while a zero width keeps
  // only the size and still takes the position 40, 30. The previous position stays 7, 8 in each
  // case, because this path reads the position without shifting it. The visible and fullscreen
  // flags come from the window each time.
  const Case cases[] = {
      {"maximised", true, false, {1920, 1080}, {800, 600, 100, 50, 7, 8, true, false, true, true}},
      {"minimised", false, true, {0, 0}, {800, 600, 100, 50, 7, 8, false, false, true, true}},
      {"zero width keeps the size",
       false,
       false,
       {0, 900},
       {800, 600, 40, 30, 7, 8, false, false, true, true}},
      {"normal", false, false, {1024, 768}, {1024, 768, 40, 30, 7, 8, false, false, true, true}},
  };
  for (const auto& c : cases) {
    load({{"main", kSaved}});
    window.maximized = c.maximized;
    window.minimized = c.minimized;
    window.size = c.size;
    window.fullscreen = true;
    window.visible = false;
    service.on_close_requested(window);
    EXPECT_EQ(service.cached("main"), c.expected) << c.name;
  }

  // A failing query leaves the record as it was.
  load({{"main", kSaved}});
  window.failing = {"outer_position"};
  // The window is still fullscreen and hidden from the last case, both unlike kSaved, so a record
  // updated only in part would show up here.
  EXPECT_FALSE(service.update_from_window(window, StateFlags::All).ok());
  EXPECT_EQ(service.cached("main"), kSaved);
}

// A display server that keeps positions to itself (Wayland): a file written where positions are
// known keeps them through such a session, and a first run there records none.
TEST_F(WindowStateServiceTest, AWindowWithoutAPositionLeavesThePositionFieldsAlone) {
  window.positioned = false;
  load({{"main", kSaved}});
  service.on_window_ready(window);
  // No set_outer_position is expected although the record holds 100, 50: a window that reports no
  // position is not placed either.
  EXPECT_EQ(window.changes(), (Calls{"set_decorations(true)", "set_inner_size(800x600)",
                                     "set_fullscreen(false)", "show", "focus"}));

  window.size = {1024, 768};
  service.on_resized(window, window.size);
  service.on_close_requested(window);
  service.save_at_exit([&](const std::string&) -> std::shared_ptr<platform::Window> {
    // The deleter does nothing, because the window is a member of the fixture and the pointer must
    // not free it.
    return std::shared_ptr<platform::Window>(&window, [](platform::Window*) {});
  });
  WindowStateRecord expected = kSaved;
  expected.width = 1024;
  expected.height = 768;
  // A second service on the same directory knows only what reached the disk.
  WindowStateService next_run{dir.resolver()};
  next_run.load();
  EXPECT_EQ(next_run.cached("main"), expected);

  StateDir first_run_dir;
  WindowStateService first_run{first_run_dir.resolver()};
  first_run.load();
  FakeWindow fresh;
  fresh.positioned = false;
  first_run.on_window_ready(fresh);
  EXPECT_EQ(first_run.cached("main"),
            (WindowStateRecord{1280, 820, 0, 0, 0, 0, false, false, true, false}));
}

TEST_F(WindowStateServiceTest, SaveWritesTheWholeCacheInTheFileFormat) {
  auto main_window = std::make_shared<FakeWindow>("main");
  FakeWindow settings("settings");
  settings.size = {640, 480};
  settings.position = {-20, 15};
  // There is no file yet, so the cache is empty and each window is captured when it becomes ready.
  service.load();
  service.on_window_ready(*main_window);
  service.on_window_ready(settings);
  settings.position = {-30, 25};
  // settings was captured at -20, 15, so this move makes that the previous position and -30, 25
  // the current one.
  service.on_moved(settings, settings.position);
  settings.visible = false;
  service.on_close_requested(settings);  // the window is gone by the time of the save

  main_window->maximized = true;
  main_window->position = {0, 0};
  // The lookup gives no window for "settings", so its record is written as the close request left
  // it. "main" is read once more: it is maximised by now, so its 0, 0 is not taken and the file
  // keeps 40, 30.
  service.save_at_exit([&](const std::string& label) -> std::shared_ptr<platform::Window> {
    return label == "main" ? main_window : nullptr;
  });

  // The comparison covers the layout too: indentation by two spaces, a fixed order of members and
  // no newline at the end.
  EXPECT_EQ(dir.read(),
            "{\n"
            "  \"main\": {\n"
            "    \"width\": 1280,\n"
            "    \"height\": 820,\n"
            "    \"x\": 40,\n"
            "    \"y\": 30,\n"
            "    \"prev_x\": 0,\n"
            "    \"prev_y\": 0,\n"
            "    \"maximized\": true,\n"
            "    \"visible\": true,\n"
            "    \"decorated\": true,\n"
            "    \"fullscreen\": false\n"
            "  },\n"
            "  \"settings\": {\n"
            "    \"width\": 640,\n"
            "    \"height\": 480,\n"
            "    \"x\": -30,\n"
            "    \"y\": 25,\n"
            "    \"prev_x\": -20,\n"
            "    \"prev_y\": 15,\n"
            "    \"maximized\": false,\n"
            "    \"visible\": false,\n"
            "    \"decorated\": true,\n"
            "    \"fullscreen\": false\n"
            "  }\n"
            "}");
  // Written through a temporary that was renamed into place.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.config_dir()), {}), 1);

  // What was written reads back as the same cache.
  WindowStateService next_run{dir.resolver()};
  next_run.load();
  EXPECT_EQ(next_run.cached("main"), service.cached("main"));
  EXPECT_EQ(next_run.cached("settings"), service.cached("settings"));
}

TEST_F(WindowStateServiceTest, AFailedSaveLeavesTheOldFileWhole) {
  const std::string old_text = testing::state_text({{"main", kSaved}});
  dir.write(old_text);
  service.load();
  auto failing_window = std::make_shared<FakeWindow>("main");
  // The failure comes while the save reads the window, and the file must not have been touched by
  // then.
  failing_window->failing = {"is_visible"};
  auto save = service.save([&](const std::string&) { return failing_window; }, StateFlags::All);
  ASSERT_FALSE(save.ok());
  EXPECT_EQ(save.error(), "fake: is_visible failed");
  // state_text writes without indentation, unlike the service, so even a rewrite of the same
  // records would be noticed here.
  EXPECT_EQ(dir.read(), old_text);

  WindowStateService no_directory{
      []() -> Result<std::filesystem::path> { return fail("no configuration directory"); }};
  // This cache is empty, so there is no window to read and the error can only come from the
  // resolver, whose text is passed on unchanged.
  auto unresolved = no_directory.save([](const std::string&) { return nullptr; }, StateFlags::All);
  ASSERT_FALSE(unresolved.ok());
  EXPECT_EQ(unresolved.error(), "no configuration directory");
}

}  // namespace
}  // namespace quellon::windowstate
