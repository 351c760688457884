// New windows on the real shell: popups from a real click, with and without an opener, their keys,
// and where links opened in a new window go (a child window for the product's own pages, the
// recording xdg-open for the rest), the main window staying on the app.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "harness/desktop.h"
#include "harness/page_server.h"
#include "harness/shell_process.h"
#include "support/files.h"

namespace quellon::e2e {
namespace {

namespace fs = std::filesystem;

// A page of the app's own origin opened as a popup. It greets its opener, calls the bridge as a
// hostile page would (the scheme without a key, the message handler directly with the key read
// from the shell's memory, and the bridge's own invoke where there is one) and tells the server
// what came of it. It closes itself when its opener asks.
constexpr const char* kPopupPage = R"(<!doctype html><title>Popup</title><script>
const KEY = '@KEY@';
const write = {enabled: false};
const handlers = window.webkit && window.webkit.messageHandlers;
const channel = handlers && handlers.quellonIpc;
// What the channel answers this document: never the main view's token for a greeting.
const post = (message) => channel ? channel.postMessage(JSON.stringify(message)).then(String)
                                  : Promise.resolve('no channel');
const hello = post({hello: true, invokeKey: KEY});
const call = post({cmd: 'set-background-enabled', payload: write, origin: self.origin,
                   documentToken: '', invokeKey: KEY});
const settled = (call) => Promise.race([call.then(() => 'answered', () => 'refused'),
    new Promise((resolve) => setTimeout(() => resolve('no answer'), 1000))]);
const scheme = settled(fetch('quellon-ipc://localhost/set-background-enabled', {method: 'POST',
    headers: {'Content-Type': 'application/json'}, body: JSON.stringify(write)}));
const invoke = window.QuellonDesktop ?
    settled(QuellonDesktop.invoke('set-background-enabled', write)) : Promise.resolve('no bridge');
Promise.all([scheme, invoke, hello, call]).then(([scheme, invoke, hello, call]) =>
    fetch('/report', {method: 'POST', body: JSON.stringify({popup: {
        opener: window.opener !== null, scheme, invoke, channel: {hello, call},
        bridge: typeof window.QuellonDesktop, internal: typeof window.__QUELLON_BRIDGE__}})}));
if (window.opener) window.opener.postMessage('hello from the popup', '*');
addEventListener('message', (e) => { if (e.data === 'close') window.close(); });
</script>)";

// A popup that asks the user when its opener tells it to.
constexpr const char* kAskingPage = R"(<!doctype html><title>Asking</title><script>
addEventListener('message', (e) => { if (e.data === 'ask') fetch('/report', {method: 'POST',
    body: JSON.stringify({popupConfirmed: confirm('Leave the sign-in?')})}); });
</script>)";

// A popup with a text field that has the focus; each load tells the server.
constexpr const char* kKeyedPage = R"(<!doctype html><title>Keyed</title><input autofocus><script>
fetch('/report', {method: 'POST', body: JSON.stringify({keyed: true})});
</script>)";

// A link to another site over the whole frame.
constexpr const char* kFramePage = R"(<!doctype html><a target="_blank"
  href="https://example.com/from-frame"
  style="position:fixed;inset:0;display:block">mail link</a>)";

// Fills the page with one element, so that a click anywhere in the window hits it.
constexpr const char* kFill = "position:fixed;inset:0;width:100%;height:100%;border:0";

class NewWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    install_recording_opener(shell);
    server.serve("/pages/frame.html", kFramePage);
    server.serve("/pages/asking.html", kAskingPage);
    server.serve("/pages/keyed.html", kKeyedPage);
    server.serve("/pages/child.html",
                 "<!doctype html><title>Child</title><script>fetch('/report', {method: 'POST', "
                 "body: JSON.stringify({childBridge: typeof window.QuellonDesktop})});</script>");
    ASSERT_TRUE(start_until_shown(shell, server, window));
    auto key = invoke_key_of(shell.pid());
    ASSERT_TRUE(key);
    std::string popup = kPopupPage;
    popup.replace(popup.find("@KEY@"), 5, *key);
    server.serve("/pages/popup.html", popup);
  }

  // A button over the whole page that runs `on_click` when the user clicks it.
  void button(const std::string& on_click) {
    server.eval(std::string("const b = document.createElement('button'); b.style = '") + kFill +
                "'; b.onclick = () => { " + on_click + " }; document.body.append(b);");
  }

  // Clicks the page's button until `done`. Under Wayland each click adds a pointer to the seat,
  // which a shell still busy from its start can take up only after the click has gone by.
  ::testing::AssertionResult click_until(const std::function<bool()>& done) {
    for (int clicks = 0; clicks < 3; ++clicks) {
      click(window, 300, 300);
      if (wait_until(done, 10s)) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << shell.output();
  }

  // The popup's report of what it could reach, once it has it.
  Json popup_report() {
    auto report = server.wait_for_report([](const Json& r) { return r.contains("popup"); });
    EXPECT_TRUE(report) << shell.output();
    return report ? (*report)["popup"] : Json();
  }

  // The channel answered the popup itself: nothing for its greeting, a refusal for its call.
  static void expect_the_channel_refused(const Json& report) {
    EXPECT_EQ(report["channel"],
              Json({{"hello", "undefined"},
                    {"call", "-\"Command set-background-enabled not allowed by ACL\""}}));
  }

  // What a popup must never have done through the bridge, while the app's own page still can.
  void expect_the_shell_untouched() {
    EXPECT_EQ(server.eval("return (await QuellonDesktop.invoke('get-background-settings'))"
                          ".enabled;"),
              true);
    EXPECT_FALSE(fs::exists(shell.data_dir() / "desktop-settings.json"));
    EXPECT_EQ(server.eval("return location.href;"), "http://localhost:3002/");
    EXPECT_EQ(server.pages_loaded(), 1);
  }

  // Opens the keyed page as a popup 600 pixels wide, with a click, and returns its window.
  std::optional<std::string> open_keyed_popup() {
    button("window.popup = window.open('/pages/keyed.html', 'keyed', 'width=600,height=400');");
    std::optional<std::string> popup;
    EXPECT_TRUE(
        click_until([&] { return (popup = find_window("Keyed")) && window_viewable(*popup); }));
    return popup;
  }

  bool keyed_loads(int count) {
    return wait_until([&] {
      auto reports = server.reports();
      return std::count_if(reports.begin(), reports.end(),
                           [](const Json& r) { return r.contains("keyed"); }) >= count;
    });
  }

  // The popup's viewport in CSS pixels is its 600 pixels at `zoom`, give or take the rounding.
  bool popup_zoomed(double zoom) {
    return wait_until(
        [&] {
          return std::abs(server.eval("return popup.innerWidth;").get<int>() - 600 / zoom) <= 2;
        },
        10s);
  }

  std::filesystem::path view_preferences() const {
    return shell.config_dir() / "view-preferences.json";
  }

  PageServer server;
  ShellProcess shell;
  std::string window;
};

TEST_F(NewWindows, APopupFromAClickTalksToItsOpenerButNotToTheShellAndClosesItself) {
  server.eval("addEventListener('message', (e) => report({fromPopup: e.data}));");
  button(
      "window.popup = window.open('/pages/popup.html', 'popup', 'width=480,height=360');"
      "report({popupOpened: window.popup !== null});");
  std::optional<Json> opened;
  ASSERT_TRUE(click_until([&] {
    return (opened = server.wait_for_report([](const Json& r) { return r.contains("popupOpened"); },
                                            100ms))
        .has_value();
  }));
  EXPECT_EQ((*opened)["popupOpened"], true);

  std::optional<std::string> popup;
  ASSERT_TRUE(wait_until([&] { return (popup = find_window("Popup")) && window_viewable(*popup); }))
      << shell.output();
  EXPECT_EQ(count_windows(kMainWindowTitle), 1);
  auto size = window_geometry(*popup);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 480);
  EXPECT_EQ(size->height, 360);
  // Over the app, not wherever the window manager finds room. The Wayland leg's compositor
  // places windows itself.
  if (leg_session() == Session::X11) {
    auto main = window_geometry(window);
    ASSERT_TRUE(main);
    const int dx = (size->x * 2 + size->width) - (main->x * 2 + main->width);
    const int dy = (size->y * 2 + size->height) - (main->y * 2 + main->height);
    EXPECT_LE(std::abs(dx), 80) << *size << " on " << *main;
    EXPECT_LE(std::abs(dy), 80) << *size << " on " << *main;
  }
  EXPECT_TRUE(server.wait_for_report([](const Json& r) {
    return r.value("fromPopup", "") == "hello from the popup";
  })) << "the opener hears its popup";

  const Json report = popup_report();
  EXPECT_EQ(report["opener"], true);
  EXPECT_EQ(report["bridge"], "undefined");
  EXPECT_EQ(report["internal"], "undefined");
  EXPECT_EQ(report["scheme"], "refused");
  expect_the_channel_refused(report);
  expect_the_shell_untouched();

  server.eval("window.popup.postMessage('close', '*');");
  EXPECT_TRUE(wait_until([] { return !find_window("Popup"); })) << "window.close() closes it";
  EXPECT_EQ(count_windows(kMainWindowTitle), 1);
}

// A popup without an opener cannot be told from the main window by a script in it: the shell's
// transports refuse it. One that asks for more than the screen gets the work area.
TEST_F(NewWindows, APopupWithoutAnOpenerGetsNothingAndOneWithoutAClickIsNull) {
  button("window.open('/pages/popup.html', '_blank', 'noopener,width=5000,height=5000');");
  std::optional<std::string> popup;
  ASSERT_TRUE(
      click_until([&] { return (popup = find_window("Popup")) && window_viewable(*popup); }));
  auto size = window_geometry(*popup);
  ASSERT_TRUE(size);
  EXPECT_LE(size->width, 1600);
  EXPECT_LE(size->height, 1000);

  const Json report = popup_report();
  EXPECT_EQ(report["opener"], false);
  EXPECT_EQ(report["scheme"], "refused");
  EXPECT_NE(report["invoke"], "answered");
  expect_the_channel_refused(report);
  expect_the_shell_untouched();

  request_close(*popup);
  EXPECT_TRUE(wait_until([] { return !find_window("Popup"); })) << "the user closes it";
  EXPECT_TRUE(find_window(kMainWindowTitle));

  EXPECT_EQ(server.eval("return window.open('/pages/popup.html', 'popup', 'width=480') === null;"),
            true);
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(find_window("Popup"));

  // Quitting closes a popup that is still open.
  ASSERT_TRUE(click_until([] { return find_window("Popup").has_value(); }));
  (void)server.run("QuellonDesktop.invoke('quit-application');", 3s);
  EXPECT_EQ(shell.wait_exit(20s), 0) << shell.output();
}

// A popup's page asks as the app's own does: in the shell's Persian dialog, over the popup.
TEST_F(NewWindows, APopupsConfirmIsTheShellsDialogOverThePopupAndEscapeDeclines) {
  button("window.popup = window.open('/pages/asking.html', 'asking', 'width=480,height=360');");
  std::optional<std::string> popup;
  ASSERT_TRUE(
      click_until([&] { return (popup = find_window("Asking")) && window_viewable(*popup); }));
  server.eval("window.popup.postMessage('ask', '*');");
  std::optional<std::string> dialog;
  ASSERT_TRUE(wait_until([&] { return (dialog = find_window("پرسش صفحه")).has_value(); }))
      << shell.output();
  if (leg_session() == Session::X11) {
    char popup_id[32];  // as xprop writes it: no leading zeros
    std::snprintf(popup_id, sizeof popup_id, "0x%lx", std::stoul(*popup, nullptr, 16));
    EXPECT_NE(run_program({"xprop", "-id", *dialog, "WM_TRANSIENT_FOR"})
                  .find(std::string("window id # ") + popup_id),
              std::string::npos);
  }
  press_keys(*dialog, "Escape");
  auto answer = server.wait_for_report([](const Json& r) { return r.contains("popupConfirmed"); });
  ASSERT_TRUE(answer) << shell.output();
  EXPECT_EQ((*answer)["popupConfirmed"], false);
  // One listing: a window going away can fail a listing, which would show neither.
  EXPECT_TRUE(wait_until([] { return !find_window("پرسش صفحه") && find_window("Asking"); }))
      << "the dialog goes, the popup stays";
}

// A popup's keys are a browser window's own: they reload, zoom, go back and close the popup, edit
// its text, and leave the main window as it was.
TEST_F(NewWindows, KeysInAPopupActOnThePopupAlone) {
  const auto popup = open_keyed_popup();
  ASSERT_TRUE(popup);
  ASSERT_TRUE(keyed_loads(1)) << shell.output();
  int loads = 1;
  for (const char* keys : {"F5", "ctrl+shift+r"}) {
    press_keys(*popup, keys);
    EXPECT_TRUE(keyed_loads(++loads)) << keys;
  }

  // Editing keys are the text field's.
  server.eval("popup.document.querySelector('input').value = 'quellon';");
  for (const char* keys : {"ctrl+a", "ctrl+x", "ctrl+v", "ctrl+v"}) press_keys(*popup, keys);
  EXPECT_TRUE(wait_until([&] {
    return server.eval("return popup.document.querySelector('input').value;") == "quellonquellon";
  })) << server.eval("return popup.document.querySelector('input').value;");

  press_keys(*popup, "ctrl+plus");
  EXPECT_TRUE(popup_zoomed(1.1));
  press_keys(*popup, "ctrl+0");
  EXPECT_TRUE(popup_zoomed(1.0));
  EXPECT_FALSE(fs::exists(view_preferences())) << "the main window's zoom is not the popup's";

  server.eval("popup.location.href = '/pages/child.html';");
  std::optional<std::string> child;
  ASSERT_TRUE(wait_until([&] { return (child = find_window("Child")).has_value(); }));
  press_keys(*child, "alt+Left");
  EXPECT_TRUE(wait_until([] { return find_window("Keyed").has_value(); })) << "back";
  press_keys(*find_window("Keyed"), "alt+Right");
  ASSERT_TRUE(wait_until([&] { return (child = find_window("Child")).has_value(); })) << "forward";

  press_keys(*child, "ctrl+w");
  EXPECT_TRUE(wait_until([] { return !find_window("Child"); })) << shell.output();
  EXPECT_TRUE(window_viewable(*find_window(kMainWindowTitle)));
  expect_the_shell_untouched();
}

// A popup opens at the zoom the user chose for the app, and changes it for itself alone; Ctrl+Q
// there quits as in the main window.
TEST_F(NewWindows, APopupStartsAtTheAppsZoomAndCtrlQInItQuits) {
  press_keys(window, "ctrl+plus");
  ASSERT_TRUE(wait_until([&] { return fs::exists(view_preferences()); })) << shell.output();
  const std::string remembered = support::read_file(view_preferences());
  const auto popup = open_keyed_popup();
  ASSERT_TRUE(popup);
  EXPECT_TRUE(popup_zoomed(1.1));
  press_keys(*popup, "ctrl+minus");
  EXPECT_TRUE(popup_zoomed(1.0));

  press_keys(*popup, "ctrl+q");
  EXPECT_EQ(shell.wait_exit(20s), 0) << shell.output();
  EXPECT_EQ(support::read_file(view_preferences()), remembered);
}

TEST_F(NewWindows, LinksForANewWindowGoToAChildWindowOrTheSystemNeverReplacingTheApp) {
  // A link in a frame, as mail bodies are shown, clicked by the user.
  server.eval(std::string("const f = document.createElement('iframe'); f.style = '") + kFill +
              "'; f.src = '/pages/frame.html'; document.body.append(f);"
              "await new Promise((resolve) => f.onload = resolve);");
  ASSERT_TRUE(click_until([&] { return !opened(shell).empty(); }));
  EXPECT_EQ(opened(shell), "1:https://example.com/from-frame\n");
  // The product's own page: a child window, not the system's browser.
  server.eval(
      "const a = document.createElement('a'); a.target = '_blank'; a.href = '/pages/child.html';"
      "document.body.append(a); a.click(); a.remove();");
  std::optional<std::string> child_window;
  ASSERT_TRUE(wait_until([&] { return (child_window = find_window("Child")).has_value(); }))
      << shell.output();
  auto child = server.wait_for_report([](const Json& r) { return r.contains("childBridge"); });
  ASSERT_TRUE(child);
  EXPECT_EQ((*child)["childBridge"], "undefined") << "a child window has no bridge";
  press_keys(*child_window, "ctrl+w");
  EXPECT_TRUE(wait_until([] { return !find_window("Child"); })) << "Ctrl+W closes the child";

  EXPECT_EQ(server.eval("return location.href;"), "http://localhost:3002/");
  EXPECT_EQ(server.pages_loaded(), 1);
}

}  // namespace
}  // namespace quellon::e2e
