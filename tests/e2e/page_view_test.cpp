// How the window shows the page beyond the bridge: spell checking, the character set of an
// undeclared page, the dark style, reading the clipboard and zoom.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "harness/desktop.h"
#include "harness/page_server.h"
#include "harness/settings_portal.h"
#include "harness/shell_process.h"

namespace quellon::e2e {
namespace {

// The pixels of the window that are the red of a misspelling's underline. X only: nothing here
// reads a Wayland window's pixels.
int red_pixels(const std::string& window) {
  std::istringstream image(run_program({"import", "-window", window, "-depth", "8", "ppm:-"}));
  std::string magic;
  int width = 0, height = 0, depth = 0;
  image >> magic >> width >> height >> depth;
  image.get();
  if (magic != "P6" || depth != 255) return -1;
  int red = 0;
  for (int i = 0; i < width * height; ++i) {
    const int r = image.get(), g = image.get(), b = image.get();
    if (!image) return -1;
    if (r > 200 && g < r - 60 && b < r - 60) ++red;
  }
  return red;
}

// The engine reads the dictionaries, which take long, when a text field first takes the focus, not
// at start; from then on it marks the misspelled words of either language, also in a field the
// page focused as it loaded.
TEST(PageView, SpellCheckingInPersianAndEnglishFromTheFirstTextField) {
  constexpr const char* kField =
      "<textarea id='field' autofocus style='font: 40px sans-serif; width: 90%; height: 200px; "
      "outline: none; caret-color: transparent'></textarea>";
  const std::vector<std::pair<std::string, std::string>> focused_by = {
      {"the page's script",
       std::string("document.body.innerHTML = \"") + kField + "\"; field.focus();"},
      {"the page's load", "location.href = '/pages/autofocus.html';"},
  };
  for (const auto& [name, focus] : focused_by) {
    SCOPED_TRACE(name);
    PageServer server;
    server.serve("/pages/autofocus.html",
                 std::string("<!doctype html><meta charset='utf-8'><body>") + kField +
                     "<script src='/driver.js'></script></body>");
    ShellProcess::Options options;
    options.env = {{"G_MESSAGES_DEBUG", "quellon-backend"}, {"LC_ALL", "C.UTF-8"}};
    ShellProcess shell(options);
    std::string window;
    ASSERT_TRUE(start_until_shown(shell, server, window));
    EXPECT_EQ(shell.output().find("spell checking in"), std::string::npos) << shell.output();

    (void)server.run(focus, 2s);
    // The engine names only the languages whose dictionaries it read.
    EXPECT_TRUE(wait_until(
        [&] { return shell.output().find("spell checking in fa_IR en_US,") != std::string::npos; },
        30s))
        << shell.output();
    ASSERT_EQ(server.eval("return document.activeElement.id;"), "field");

    if (leg_session() == Session::Wayland) continue;
    auto typed = [&](const std::string& text) {
      server.eval("field.select(); document.execCommand('insertText', false, '" + text + " ');");
    };
    for (const char* misspelled : {"helo wrold", "کتابب زبانن"}) {
      typed("hello world کتاب زبان");
      EXPECT_TRUE(wait_until([&] { return red_pixels(window) == 0; }, 10s)) << red_pixels(window);
      typed(misspelled);
      EXPECT_TRUE(wait_until([&] { return red_pixels(window) > 0; }, 10s)) << misspelled;
    }
  }
}

TEST(PageView, TheDarkStyleFollowsTheDesktopsSettingsPortalWithoutARestart) {
  SettingsPortal portal(1);
  PageServer server;
  ShellProcess shell;
  std::string window;
  ASSERT_TRUE(start_until_shown(shell, server, window));
  auto dark = [&] {
    return server.eval("return matchMedia('(prefers-color-scheme: dark)').matches;") == true;
  };
  EXPECT_TRUE(wait_until(dark, 10s)) << "read at start";
  portal.set_color_scheme(2);
  EXPECT_TRUE(wait_until([&] { return !dark(); }, 10s)) << "light, told through SettingChanged";
  portal.set_color_scheme(1);
  EXPECT_TRUE(wait_until(dark, 10s)) << "dark again";
}

// A page that declares no character set, as a plain attachment or an old export may not, shows
// its Persian as Persian: the engine's own default would read its bytes as Latin-1. The frame is of
// another origin, so it cannot take the app's character set instead.
TEST(PageView, APageThatDeclaresNoCharacterSetIsReadAsUtf8) {
  PageServer server;
  server.serve("/pages/undeclared",
               "<!doctype html><title>گزارش</title><p>سلام</p><script>parent.postMessage("
               "[document.characterSet, document.title, document.body.innerText], '*');</script>");
  ShellProcess shell;
  std::string window;
  ASSERT_TRUE(start_until_shown(shell, server, window));
  Json seen = server.eval(R"(
    const frame = document.createElement('iframe');
    const heard = new Promise((resolve) => addEventListener('message', (e) => resolve(e.data)));
    frame.src = 'http://127.0.0.1:3002/pages/undeclared';
    document.body.append(frame);
    const seen = await heard;
    frame.remove();
    return seen;)");
  EXPECT_EQ(seen, Json::array({"UTF-8", "گزارش", "سلام"}));
}

// Puts a button over the page's corner that runs `action` (a promise) on its click and reports
// {step, ok} or {step, error}; then clicks it as the user would.
void click_to_run(PageServer& server, const std::string& window, const std::string& step,
                  const std::string& action) {
  server.eval(R"(
    const button = document.createElement('button');
    button.style.cssText = 'position:fixed;left:0;top:0;width:300px;height:200px;z-index:99';
    document.body.append(button);
    button.onclick = () => {
      button.remove();
      )" + action +
              R"(.then((value) => report({step: ')" + step + R"(', ok: value ?? null}),
                            (error) => report({step: ')" +
              step + R"(', error: error.name}));
    };
    return true;)");
  auto inner = window_geometry(window);
  ASSERT_TRUE(inner);
  run_program({"xdotool", "mousemove", std::to_string(inner->x + 100),
               std::to_string(inner->y + 100), "click", "1"});
}

Json outcome_of(PageServer& server, const std::string& step) {
  auto report = server.wait_for_report([&](const Json& r) { return r.value("step", "") == step; });
  return report ? *report : Json();
}

TEST(PageView, ReadingTheClipboardIsGrantedToTheFrontendAfterAClickAndRefusedElsewhere) {
  PageServer server;
  server.serve("/pages/elsewhere", PageServer::driver_page());
  ShellProcess shell;
  std::string window;
  ASSERT_TRUE(start_until_shown(shell, server, window));
  // The engine asks only for what another origin copied.
  click_to_run(server, window, "copy-here", "navigator.clipboard.writeText('from the app')");
  EXPECT_EQ(outcome_of(server, "copy-here")["ok"], nullptr);

  (void)server.run("location.href = 'http://127.0.0.1:3002/pages/elsewhere';", 2s);
  ASSERT_TRUE(server.wait_for_pages(2)) << shell.output();
  click_to_run(server, window, "read-elsewhere", "navigator.clipboard.readText()");
  EXPECT_EQ(outcome_of(server, "read-elsewhere")["error"], "NotAllowedError");
  click_to_run(server, window, "copy-elsewhere", "navigator.clipboard.writeText('from elsewhere')");
  EXPECT_EQ(outcome_of(server, "copy-elsewhere")["ok"], nullptr);

  (void)server.run("location.href = 'http://localhost:3002/';", 2s);
  ASSERT_TRUE(server.wait_for_pages(3)) << shell.output();
  click_to_run(server, window, "read-here", "navigator.clipboard.readText()");
  EXPECT_EQ(outcome_of(server, "read-here")["ok"], "from elsewhere");
}

TEST(PageView, ZoomKeysScaleTheViewportAcrossARestartAndCtrl0Restores) {
  PageServer server;
  TempDir home;
  ShellProcess::Options options;
  options.root = home.path();
  std::string window;
  auto width = [&] { return server.eval("return innerWidth;").get<int>(); };
  // The viewport in CSS pixels at `zoom`, give or take the rounding.
  auto zoomed = [&](int full, double zoom) {
    return wait_until([&] { return std::abs(width() - full / zoom) <= 2; }, 10s);
  };
  int full = 0;
  {
    ShellProcess shell(options);
    ASSERT_TRUE(start_until_shown(shell, server, window));
    full = width();
    press_keys("ctrl+plus");
    EXPECT_TRUE(zoomed(full, 1.1)) << width();
    press_keys("ctrl+KP_Add");
    EXPECT_TRUE(zoomed(full, 1.25)) << width();
  }
  ShellProcess again(options);
  ASSERT_TRUE(start_until_shown(again, server, window));
  EXPECT_TRUE(zoomed(full, 1.25)) << "remembered: " << width();
  press_keys("ctrl+0");
  EXPECT_TRUE(zoomed(full, 1.0)) << width();
  press_keys("ctrl+minus");
  EXPECT_TRUE(zoomed(full, 0.9)) << width();

  // Ctrl with the wheel over the page: one step a notch. The Wayland leg's headless compositor
  // has no pointer to scroll with.
  if (leg_session() == Session::Wayland) return;
  auto inner = window_geometry(window);
  ASSERT_TRUE(inner);
  run_program({"xdotool", "mousemove", std::to_string(inner->x + 200),
               std::to_string(inner->y + 200), "keydown", "ctrl", "click", "4", "keyup", "ctrl"});
  EXPECT_TRUE(zoomed(full, 1.0)) << width();
}

}  // namespace
}  // namespace quellon::e2e
