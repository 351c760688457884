/*
 * Drives the tray's menu, icon and host-gone handlers by hand and compares what they ask of a fake
 * application. build() gives Tray::make a factory that keeps the menu items and handlers in the
 * fixture and returns a fake icon. That icon and the fake application write to one log, so a test
 * can assert the order of calls across both. The stored flag goes through a real settings store on
 * a temporary directory, which lets tests change the file between building the tray and using it.
 */
#include "background/tray.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "common/atomic_file.h"
#include "fake_app.h"

namespace quellon::background {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Everything the tray asks of the application, in order.
using Log = std::vector<std::string>;
using fakes::FakeApp;

class FakeIcon : public platform::TrayIcon {
 public:
  // The log is held by reference and belongs to the fixture's app. A tray in a test's local
  // variable, with its icon, is gone before the fixture is destroyed.
  explicit FakeIcon(Log& log) : log_(log) {}
  void set_checked(std::string_view id, bool checked) override {
    log_.push_back("mark " + std::string(id) + (checked ? " on" : " off"));
  }
  bool host_present() const override { return true; }

 private:
  Log& log_;
};

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("tray-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
    dir = root / "data";
  }
  void TearDown() override { fs::remove_all(root); }

  void store_flag(bool value) { ASSERT_TRUE(settings.write_background_enabled(value).ok()); }
  std::string file() { return read_file(dir / kSettingsFileName).value(); }

  // Each call overwrites items and handlers, so they belong to the tray built last. Tests that
  // call a handler keep the returned tray in a local variable meanwhile.
  std::unique_ptr<Tray> build() {
    auto tray = Tray::make(app, settings, [this](auto built_items, auto built_handlers) {
      items = std::move(built_items);
      handlers = std::move(built_handlers);
      return Result<std::unique_ptr<platform::TrayIcon>>(std::make_unique<FakeIcon>(app.log));
    });
    EXPECT_TRUE(tray.ok());
    return std::move(tray).value();
  }

  fs::path root, dir;
  // Reads dir when called, since SetUp assigns it after this member has been built.
  SettingsStore settings{[this]() -> Result<fs::path> { return dir; }};
  FakeApp app;
  std::vector<platform::TrayMenuItem> items;
  platform::TrayHandlers handlers;
};

TEST_F(TrayTest, MenuHasTheFourItemsWithTheirExactBytes) {
  auto tray = build();
  ASSERT_EQ(items.size(), 4u);
  const struct {
    const char* id;
    bool check_item;
    std::string label;
  } expected[] = {
      {"open", false, "\xD8\xA8\xD8\xA7\xD8\xB2 \xDA\xA9\xD8\xB1\xD8\xAF\xD9\x86 Quellon Office"},
      {"check-update", false,
       "\xD8\xA8\xD8\xB1\xD8\xB1\xD8\xB3\xDB\x8C \xD8\xA8\xD9\x87\xE2\x80\x8C\xD8\xB1\xD9\x88"
       "\xD8\xB2\xD8\xB1\xD8\xB3\xD8\xA7\xD9\x86\xDB\x8C"},
      {"background", true,
       "\xD8\xA7\xD8\xAC\xD8\xB1\xD8\xA7\xDB\x8C \xD9\xBE\xD8\xB3\xE2\x80\x8C\xD8\xB2\xD9\x85"
       "\xDB\x8C\xD9\x86\xD9\x87"},
      {"quit", false, "\xD8\xAE\xD8\xB1\xD9\x88\xD8\xAC \xDA\xA9\xD8\xA7\xD9\x85\xD9\x84"},
  };
  // Sizes are in UTF-8 bytes, not characters: the Persian letters take two each and the zero-width
  // non-joiner three. The first label is 6 + 1 + 8 bytes up to its second space, then 15 for that
  // space and the Latin name, 30 in all.
  const size_t lengths[] = {30, 34, 28, 17};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(items[i].id, expected[i].id);
    EXPECT_EQ(items[i].check_item, expected[i].check_item) << items[i].id;
    EXPECT_EQ(items[i].label, expected[i].label) << items[i].id;
    EXPECT_EQ(items[i].label.size(), lengths[i]) << items[i].id;
  }
}

TEST_F(TrayTest, InitialMarkIsTheStoredFlag) {
  for (bool stored : {true, false}) {
    store_flag(stored);
    auto tray = build();
    // The initial mark travels in the menu item itself, not through a set_checked call. Index 2 is
    // the background item; the other three must stay unmarked whatever is stored.
    EXPECT_EQ(items[2].checked, stored);
    for (size_t i : {0u, 1u, 3u}) EXPECT_FALSE(items[i].checked) << items[i].id;
  }
}

TEST_F(TrayTest, IconFailureFailsTheBuild) {
  // The factory's error must come out of make() unchanged, with no tray built.
  auto tray = Tray::make(app, settings, [](auto, auto) {
    return Result<std::unique_ptr<platform::TrayIcon>>(fail("no session bus"));
  });
  ASSERT_FALSE(tray.ok());
  EXPECT_EQ(tray.error(), "no session bus");
}

TEST_F(TrayTest, MenuDispatchByExactId) {
  const struct {
    std::string id;
    bool has_window;
    bool emit_fails;
    Log expected;
  } cases[] = {
      {"open", true, false, {"show", "focus"}},
      {"open", false, false, {}},
      {"check-update", true, false, {"emit tray-check-update null", "show", "focus"}},
      {"check-update", true, true, {"emit tray-check-update null", "show", "focus"}},
      {"check-update", false, false, {"emit tray-check-update null"}},
      {"quit", true, false, {"exit 0"}},
      {"Open", true, false, {}},
      {"open ", true, false, {}},
      {"", true, false, {}},
      {"settings", true, false, {}},
  };
  auto tray = build();
  // This copy keeps the window while a case sets app.main to null, so a later case can put it
  // back.
  const auto window = app.main;
  window->failing = {"show", "focus"};  // the tray ignores the outcomes
  for (const auto& c : cases) {
    app.log.clear();
    app.main = c.has_window ? window : nullptr;
    // A failed emit must not stop the window from being shown: the two check-update cases with a
    // window expect the same log either way.
    app.emit_fails = c.emit_fails;
    handlers.menu_event(c.id);
    EXPECT_EQ(app.log, c.expected) << "'" << c.id << "' window " << c.has_window;
  }
  EXPECT_FALSE(fs::exists(dir / kSettingsFileName)) << "only the background item writes";
}

TEST_F(TrayTest, BackgroundTogglesTheStoredFlagAndSetsTheMarkToIt) {
  auto tray = build();  // no file: on
  // A missing file reads as true, so the first toggle stores false and the second, reading that
  // back, stores true.
  handlers.menu_event("background");
  EXPECT_EQ(file(), "{\n  \"backgroundEnabled\": false\n}");
  handlers.menu_event("background");
  EXPECT_EQ(file(), "{\n  \"backgroundEnabled\": true\n}");
  EXPECT_THAT(app.log, ElementsAre("mark background off", "mark background on"));
}

TEST_F(TrayTest, ToggleFollowsTheFileNotTheMark) {
  store_flag(false);
  auto tray = build();  // mark off
  store_flag(true);     // the page turns background mode on
  // The mark is off but the file says true, so the toggle must store false. Toggling from the mark
  // would have stored true. The mark is set to off again even though it already was.
  handlers.menu_event("background");
  EXPECT_EQ(file(), "{\n  \"backgroundEnabled\": false\n}");
  EXPECT_THAT(app.log, ElementsAre("mark background off"));
}

TEST_F(TrayTest, FailedWriteLeavesTheMarkAlone) {
  // The tray is built before the directory is replaced, so the toggle is the step that meets the
  // failing write. An empty log then shows that the mark was not touched.
  auto tray = build();
  fs::remove_all(dir);
  std::ofstream(dir) << "a file where the data directory belongs";
  handlers.menu_event("background");
  EXPECT_THAT(app.log, IsEmpty());
  EXPECT_TRUE(fs::is_regular_file(dir));
}

TEST_F(TrayTest, OnlyTheLeftClickReveals) {
  const std::pair<platform::TrayIconEvent, Log> cases[] = {
      {platform::TrayIconEvent::LeftClick, {"show", "focus"}},
      {platform::TrayIconEvent::MiddleClick, {}},
      {platform::TrayIconEvent::RightClick, {}},
  };
  auto tray = build();
  for (const auto& [event, expected] : cases) {
    app.log.clear();
    handlers.icon_event(event);
    EXPECT_EQ(app.log, expected) << static_cast<int>(event);
  }
}

TEST_F(TrayTest, AHostGoingAwayMinimisesOnlyAHiddenWindow) {
  const std::pair<bool, Log> cases[] = {
      {false, {"minimize"}},
      {true, {}},
  };
  auto tray = build();
  for (const auto& [visible, expected] : cases) {
    app.log.clear();
    app.main->visible = visible;
    // A hidden window could not be reached again from a tray that is gone, so it gets minimised; a
    // visible one is left as it is.
    handlers.host_gone();
    EXPECT_EQ(app.log, expected) << "visible " << visible;
  }
  // Without a window the handler must do nothing rather than use a null pointer.
  app.main.reset();
  app.log.clear();
  handlers.host_gone();
  EXPECT_THAT(app.log, IsEmpty());
}

}  // namespace
}  // namespace quellon::background
