// New windows on the real shell: a popup from a real click, and
// where links opened in a new window go (a child window for the product's own pages, the
// recording xdg-open for the rest), the main window staying on the app.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "harness/desktop.h"
#include "harness/page_server.h"
#include "harness/shell_process.h"

namespace quellon::e2e {
namespace {

namespace fs = std::filesystem;

// Tells its opener what it could reach, and closes itself when asked.
constexpr const char* kPopupPage = R"(<!doctype html><title>Popup</title><script>
const channels = window.webkit && window.webkit.messageHandlers;
window.opener.postMessage({bridge: typeof window.QuellonDesktop, channels: typeof channels}, '*');
fetch('quellon-ipc://localhost/set-background-enabled', {method: 'POST',
    body: JSON.stringify({enabled: false})});
addEventListener('message', (e) => { if (e.data === 'close') window.close(); });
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
    server.serve("/pages/popup.html", kPopupPage);
    server.serve("/pages/frame.html", kFramePage);
    server.serve("/pages/child.html",
                 "<!doctype html><title>Child</title><script>fetch('/report', {method: 'POST', "
                 "body: JSON.stringify({childBridge: typeof window.QuellonDesktop})});</script>");
    ASSERT_TRUE(start_until_shown(shell, server, window));
  }

  void click_window() {
    run_program({"xdotool", "windowactivate", "--sync", window, "mousemove", "--window", window,
                 "300", "300", "click", "1"});
  }

  PageServer server;
  ShellProcess shell;
  std::string window;
};

// The engine would hand a popup the main view's content manager, and with it the bridge's key:
// window.open opens nothing, from a click or not.
TEST_F(NewWindows, APopupFromAClickOpensNothing) {
  server.eval(std::string(R"(
    const button = document.createElement('button');
    button.style = ')") +
              kFill + R"(';
    button.onclick = () => {
      report({popupOpened: window.open('/pages/popup.html', 'popup', 'width=480,height=360') !== null});
    };
    document.body.append(button);)");
  click_window();
  auto opened = server.wait_for_report([](const Json& r) { return r.contains("popupOpened"); });
  ASSERT_TRUE(opened) << shell.output();
  EXPECT_EQ((*opened)["popupOpened"], false);
  EXPECT_FALSE(find_window("Popup"));
  EXPECT_EQ(count_windows(kMainWindowTitle), 1);
}

TEST_F(NewWindows, LinksForANewWindowGoToAChildWindowOrTheSystemNeverReplacingTheApp) {
  // A link in a frame, as mail bodies are shown, clicked by the user.
  server.eval(std::string("const f = document.createElement('iframe'); f.style = '") + kFill +
              "'; f.src = '/pages/frame.html'; document.body.append(f);"
              "await new Promise((resolve) => f.onload = resolve);");
  click_window();
  ASSERT_TRUE(wait_until([&] { return !opened(shell).empty(); })) << shell.output();
  EXPECT_EQ(opened(shell), "1:https://example.com/from-frame\n");
  // The product's own page: a child window, not the system's browser.
  server.eval(
      "const a = document.createElement('a'); a.target = '_blank'; a.href = '/pages/child.html';"
      "document.body.append(a); a.click(); a.remove();");
  EXPECT_TRUE(wait_until([] { return find_window("Child").has_value(); })) << shell.output();
  auto child = server.wait_for_report([](const Json& r) { return r.contains("childBridge"); });
  ASSERT_TRUE(child);
  EXPECT_EQ((*child)["childBridge"], "undefined") << "a child window has no bridge";

  EXPECT_EQ(server.eval("return location.href;"), "http://localhost:3002/");
  EXPECT_EQ(server.pages_loaded(), 1);
}

}  // namespace
}  // namespace quellon::e2e
