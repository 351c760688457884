// The page's context menu on the real shell, opened with a real right click and an item chosen
// with the keyboard: where its link items send a link (a child window for the product's own pages,
// the recording xdg-open for the rest), the main window staying on the app.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "harness/desktop.h"
#include "harness/page_server.h"
#include "harness/shell_process.h"
#include "support/files.h"

namespace quellon::e2e {
namespace {

namespace fs = std::filesystem;

// The link items' places in the shell's menu for a link.
enum class LinkItem { Open = 1, OpenInNewWindow = 2, Download = 3 };

class ContextMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    use_download_folder(shell);
    install_recording_opener(shell);
    server.serve("/pages/child.html", "<!doctype html><title>Child</title>");
    server.serve("/pages/notes.txt", "the notes", "text/plain");
    ASSERT_TRUE(start_until_shown(shell, server, window));
  }

  // Puts a link to `href` over the whole page and right-clicks it.
  void open_menu(const std::string& href) {
    server.eval(
        "document.querySelector('#menu-link')?.remove();"
        "const a = document.createElement('a'); a.id = 'menu-link'; a.href = " +
        Json(href).dump() +
        "; a.textContent = 'link'; a.style = 'position:fixed;inset:0;display:block';"
        "document.body.append(a);");
    // Under Wayland a shell still busy from its start can take up the click's new pointer only
    // after the click has gone by.
    const size_t shown = menus_shown();
    bool opened = false;
    for (int clicks = 0; clicks < 3 && !opened; ++clicks) {
      click(window, 300, 300, 3);
      opened = wait_until([&] { return menus_shown() > shown; }, 10s);
    }
    ASSERT_TRUE(opened) << shell.output();
    if (leg_session() == Session::X11) {
      ASSERT_TRUE(wait_until([] { return menu_window().has_value(); })) << shell.output();
    }
  }

  static ShellProcess::Options logged() {
    ShellProcess::Options options;
    options.env["G_MESSAGES_DEBUG"] = "quellon-backend";
    return options;
  }

  // The shell says when it shows a menu: under Wayland the menu is a popup surface of the window,
  // which the compositor lists nowhere.
  size_t menus_shown() const {
    const std::string output = shell.output();
    size_t count = 0;
    for (size_t at = 0; (at = output.find("context menu shown", at)) != std::string::npos; ++at)
      ++count;
    return count;
  }

  // ... and chooses `item`.
  void choose(const std::string& href, LinkItem item) {
    open_menu(href);
    for (int i = 0; i < static_cast<int>(item); ++i) press_keys("Down");
    press_keys("Return");
  }

  static std::optional<std::string> menu_window() {
    for (const auto& id :
         split_lines(run_program({"xdotool", "search", "--onlyvisible", "--name", ""})))
      if (run_program({"xprop", "-id", id, "_NET_WM_WINDOW_TYPE"}).find("POPUP_MENU") !=
          std::string::npos)
        return id;
    return std::nullopt;
  }

  static std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }

  void expect_main_window_on_the_app() {
    EXPECT_EQ(server.eval("return location.href;"), "http://localhost:3002/");
    EXPECT_EQ(server.pages_loaded(), 1);
    EXPECT_EQ(count_windows(kMainWindowTitle), 1);
  }

  PageServer server;
  ShellProcess shell{logged()};
  std::string window;
};

TEST_F(ContextMenu, OpenLinkInNewWindowSendsAnOutsideLinkToTheSystemAndAnAppLinkToAChildWindow) {
  choose("https://example.com/from-menu", LinkItem::OpenInNewWindow);
  ASSERT_TRUE(wait_until([&] { return !opened(shell).empty(); })) << shell.output();
  EXPECT_EQ(opened(shell), "1:https://example.com/from-menu\n");

  choose("/pages/child.html", LinkItem::OpenInNewWindow);
  EXPECT_TRUE(wait_until([] { return find_window("Child").has_value(); })) << shell.output();
  EXPECT_EQ(opened(shell), "1:https://example.com/from-menu\n");
  expect_main_window_on_the_app();
}

TEST_F(ContextMenu, OpenLinkNeverReplacesTheAppAndDownloadKeepsTheFile) {
  choose("mailto:someone@example.com", LinkItem::Open);
  ASSERT_TRUE(wait_until([&] { return !opened(shell).empty(); })) << shell.output();
  EXPECT_EQ(opened(shell), "1:mailto:someone@example.com\n");

  choose("/pages/notes.txt", LinkItem::Download);
  const fs::path saved = shell.root() / "Downloads" / "notes.txt";
  // The name is claimed by an empty file at once; the bytes move in when the download is whole.
  EXPECT_TRUE(wait_until([&] { return support::read_file(saved) == "the notes"; }))
      << shell.output() << "saved: " << support::read_file(saved);
  expect_main_window_on_the_app();
}

// Persian reads from the right: the menu opens to the left of the pointer, its items laid out
// right to left.
TEST_F(ContextMenu, OpensRightToLeftFromThePointer) {
  if (leg_session() != Session::X11) GTEST_SKIP() << "the menu's place is read from X";
  open_menu("https://example.com/");
  std::smatch x;
  const std::string pointer = run_program({"xdotool", "getmouselocation", "--shell"});
  ASSERT_TRUE(std::regex_search(pointer, x, std::regex("X=(\\d+)")));
  const auto menu_id = menu_window();
  ASSERT_TRUE(menu_id);
  auto menu = window_geometry(*menu_id);
  ASSERT_TRUE(menu);
  EXPECT_LT(menu->x + menu->width / 2, std::stoi(x[1])) << *menu;
  EXPECT_LE(menu->x + menu->width, std::stoi(x[1]) + 10) << *menu;
  press_keys("Escape");
}

}  // namespace
}  // namespace quellon::e2e
