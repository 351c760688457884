// The tray icon and its menu, seen from a tray host on the session bus: the host owns the
// StatusNotifierWatcher name, takes the item's registration and drives it through the item's
// methods and the exported menu.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "common/json.h"
#include "harness/desktop.h"
#include "harness/page_server.h"
#include "harness/shell_process.h"
#include "harness/tray_host.h"

namespace quellon::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kOpen = "باز کردن Quellon Office";
const std::string kCheckUpdate = "بررسی به\u200Cروزرسانی";
const std::string kBackground = "اجرای پس\u200Cزمینه";
const std::string kQuit = "خروج کامل";

class Tray : public ::testing::Test {
 protected:
  void start_shell() { ASSERT_TRUE(start_until_shown(shell, server, window)); }
  void start() {
    host.emplace();
    ASSERT_NO_FATAL_FAILURE(start_shell());
    ASSERT_TRUE(host->wait_for_item()) << shell.output();
  }
  void hide_window() {
    request_close(window);
    ASSERT_TRUE(wait_until([&] { return !window_viewable(window); }));
  }
  fs::path settings_file() { return shell.data_dir() / "desktop-settings.json"; }
  void write_settings(bool enabled) {
    fs::create_directories(shell.data_dir());
    std::ofstream(settings_file()) << settings_text(enabled);
  }
  static std::string settings_text(bool enabled) {
    return std::string("{\n  \"backgroundEnabled\": ") + (enabled ? "true" : "false") + "\n}";
  }
  bool settings_become(bool enabled) {
    return wait_until([&] {
      std::ifstream in(settings_file());
      return std::string(std::istreambuf_iterator<char>(in), {}) == settings_text(enabled);
    });
  }
  Json mark() {
    Json menu = host->layout();
    for (const Json& item : menu[2])
      if (item[1].value("label", "") == kBackground) return item[1].value("toggle-state", Json());
    return Json();
  }

  PageServer server;
  std::optional<TrayHost> host;
  ShellProcess shell;
  std::string window;
};

TEST_F(Tray, ItemShowsTheIconAndTheFourItemsWithTheStoredMark) {
  write_settings(false);
  start();
  Json item = host->item_properties();
  EXPECT_EQ(item["Category"], "ApplicationStatus");
  EXPECT_EQ(item["Status"], "Active");
  EXPECT_EQ(item["Title"], "Quellon Office");
  EXPECT_EQ(item["ToolTip"],
            Json::parse(R"(["com.quellon.officedesktop", [], "Quellon Office", ""])"));
  EXPECT_EQ(item["IconName"], "com.quellon.officedesktop");
  EXPECT_EQ(item["ItemIsMenu"], false);

  // From the source tree by its configured path: __FILE__ may be relative to the build directory.
  std::ifstream in(fs::path(QUELLON_SOURCE_DIR) / "resources/icons/icon-32.rgba", std::ios::binary);
  std::string rgba(std::istreambuf_iterator<char>(in), {});
  ASSERT_EQ(rgba.size(), 4096u);
  Json argb = Json::array();
  for (size_t i = 0; i < rgba.size(); i += 4)
    for (size_t from : {i + 3, i, i + 1, i + 2}) argb.push_back(static_cast<uint8_t>(rgba[from]));
  EXPECT_EQ(item["IconPixmap"], Json::array({Json::array({32, 32, argb})}));

  // The test's locale is not Persian; the labels are, and so is their direction.
  EXPECT_EQ(host->menu_properties()["TextDirection"], "rtl");
  Json layout = host->layout();
  std::vector<Json> items = layout[2];
  ASSERT_EQ(items.size(), 4u) << layout.dump();
  EXPECT_EQ(items[0][1], Json({{"label", kOpen}}));
  EXPECT_EQ(items[1][1], Json({{"label", kCheckUpdate}}));
  EXPECT_EQ(items[2][1],
            Json({{"label", kBackground}, {"toggle-type", "checkmark"}, {"toggle-state", 0}}));
  EXPECT_EQ(items[3][1], Json({{"label", kQuit}}));
}

TEST_F(Tray, BackgroundItemTogglesTheStoredFlagAndIgnoresThePagesChangesUntilThen) {
  start();  // no settings file: on
  EXPECT_EQ(mark(), 1);
  host->click(kBackground);
  ASSERT_TRUE(settings_become(false));
  EXPECT_EQ(mark(), 0);
  host->click(kBackground);
  ASSERT_TRUE(settings_become(true));
  EXPECT_EQ(mark(), 1);
  host->click(kBackground);
  ASSERT_TRUE(settings_become(false));

  server.eval("await QuellonDesktop.invoke('set-background-enabled', {enabled: true})");
  ASSERT_TRUE(settings_become(true));
  EXPECT_EQ(mark(), 0);
  host->click(kBackground);
  ASSERT_TRUE(settings_become(false));
  EXPECT_EQ(mark(), 0);
  EXPECT_EQ(host->toggle_updates(), (std::vector<int>{0, 1, 0}));
}

TEST_F(Tray, ActivateAndOpenRevealTheHiddenWindowButTheOtherClicksDoNot) {
  start();
  hide_window();
  host->item_method("ContextMenu");
  host->item_method("SecondaryActivate");
  EXPECT_FALSE(wait_until([&] { return window_viewable(window); }, 1500ms));

  host->item_method("Activate");
  EXPECT_TRUE(wait_until([&] { return window_viewable(window); }));
  EXPECT_TRUE(wait_until([&] { return active_window() == window; }));

  hide_window();
  host->click(kOpen);
  EXPECT_TRUE(wait_until([&] { return window_viewable(window); }));
}

// Only delivery and reveal are visible from here: the page learns of the window's visibility too
// late to show their order, which the unit tests pin.
TEST_F(Tray, CheckUpdateTellsThePageAndShowsTheWindow) {
  start();
  server.eval(R"(
    await QuellonDesktop.listen('tray-check-update', (e) =>
      report({event: e.event, payload: e.payload}));)");
  hide_window();
  host->click(kCheckUpdate);
  auto report = server.wait_for_report(
      [](const Json& r) { return r.is_object() && r.value("event", "") == "tray-check-update"; });
  ASSERT_TRUE(report);
  EXPECT_EQ((*report)["payload"], nullptr);
  EXPECT_TRUE(wait_until([&] { return window_viewable(window); }));
}

TEST_F(Tray, QuitEndsTheShellWhileHiddenInTheBackground) {
  start();
  hide_window();
  host->click(kQuit);
  EXPECT_EQ(shell.wait_exit(20s), 0) << shell.output();
}

// Stock GNOME shows no status-area icons: a window hidden into the tray could not be found again,
// so while no host is registered a close minimises it.
TEST_F(Tray, WithoutAHostACloseMinimisesAndTheRuleFollowsTheHostComingAndGoing) {
  // A hidden window that is minimised can read as iconic a moment before the window manager lists
  // it again, so both are waited for together.
  auto minimised_in_task_list = [&] {
    return wait_until([&] {
             return window_minimized(window) && find_window(kMainWindowTitle) == window;
           }) &&
           shell.running();
  };
  auto revealed = [&] {
    return wait_until([&] { return window_viewable(window) && active_window() == window; });
  };
  ASSERT_NO_FATAL_FAILURE(start_shell());  // no watcher on the bus
  request_close(window);
  EXPECT_TRUE(minimised_in_task_list());

  host.emplace(/*with_host=*/false);  // a watcher, but nothing shows its items
  ASSERT_TRUE(host->wait_for_item()) << shell.output();
  host->item_method("Activate");
  EXPECT_TRUE(revealed());
  request_close(window);
  EXPECT_TRUE(minimised_in_task_list());

  host->register_host();
  host->click(kOpen);
  EXPECT_TRUE(revealed());
  request_close(window);
  auto hidden = [&] {
    return wait_until([&] { return !find_window(kMainWindowTitle); }) && !window_viewable(window) &&
           shell.running();
  };
  EXPECT_TRUE(hidden()) << "hidden: gone from the task list";

  // The host leaving while the window is hidden brings it back minimised, and the next close
  // minimises too.
  host->unregister_host();
  EXPECT_TRUE(minimised_in_task_list()) << shell.output();
  host->item_method("Activate");
  EXPECT_TRUE(revealed());
  request_close(window);
  EXPECT_TRUE(minimised_in_task_list());

  // So does the whole status area going away.
  host->register_host();
  host->click(kOpen);
  EXPECT_TRUE(revealed());
  request_close(window);
  EXPECT_TRUE(hidden());
  host.reset();
  EXPECT_TRUE(minimised_in_task_list()) << shell.output();
}

TEST_F(Tray, RegistersWithAWatcherThatAppearsLater) {
  ASSERT_NO_FATAL_FAILURE(start_shell());  // no watcher yet: the shell runs on
  host.emplace();
  auto item = host->wait_for_item();
  ASSERT_TRUE(item) << shell.output();
  EXPECT_EQ(*item, "org.kde.StatusNotifierItem-" + std::to_string(shell.pid()) + "-1");
  EXPECT_EQ(host->layout()[2].size(), 4u);
}

}  // namespace
}  // namespace quellon::e2e
