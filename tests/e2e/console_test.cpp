// The bridge console inside the real shell: its controls call the bridge, its listeners hear the
// shell's events, and its log shows every outcome.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "harness/desktop.h"
#include "harness/page_server.h"
#include "harness/shell_process.h"

namespace quellon::e2e {
namespace {

// Reads the whole file into a string. A file that cannot be opened gives an empty string rather
// than an error; for index.html, SetUp catches that when it finds no closing body tag.
std::string read_console_file(const std::string& name) {
  std::ifstream in(std::string(QUELLON_CONSOLE_DIR) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// JS: the newest settled log entry named `name`, as {state, outcome, direction}, or null.
std::string settled_entry(const std::string& name) {
  // `find` returns the first match in document order, so "newest" rests on the log putting later
  // entries on top. Dumping `name` as JSON makes it a quoted, escaped JavaScript string literal.
  // An entry still pending is passed over, so the script returns null until the call has settled.
  return "const entry = [...document.querySelectorAll('#log .entry')].find((e) => "
         "e.querySelector('.name').textContent === " +
         Json(name).dump() +
         " && !e.classList.contains('pending'));"
         "if (!entry) return null;"
         "const value = entry.querySelector('.outcome .value');"
         "return {state: entry.querySelector('.state').textContent, outcome: value.textContent, "
         "direction: getComputedStyle(value).direction};";
}

class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    // The console as scripts/run.sh serves it, plus the driver so the test can reach the page.
    std::string index = read_console_file("index.html");
    // The search runs from the end, so an earlier mention of the tag inside the page cannot be
    // taken for the real one.
    auto body_end = index.rfind("</body>");
    ASSERT_NE(body_end, std::string::npos);
    index.insert(body_end, "<script src=\"/driver.js\"></script>\n");
    server.serve("/pages/console/index.html", index);
    server.serve("/pages/console/console.js", read_console_file("console.js"), "text/javascript");
    server.serve("/pages/console/console.css", read_console_file("console.css"), "text/css");

    // The shell loads its usual page first, and that page's driver then carries out the move to
    // the console. Page loads are counted cumulatively, so the console's arrival is load 2.
    shell.start();
    ASSERT_TRUE(server.wait_for_pages(1)) << shell.output();
    // The navigation can cancel the driver's report of this very job, so no answer is awaited:
    // the new page's arrival is what counts.
    (void)server.run("setTimeout(() => { location.href = '/pages/console/index.html'; }, 200);",
                     3s);
    ASSERT_TRUE(server.wait_for_pages(2)) << shell.output();
    // An event emitted before its listener is registered would be missed, so no test body runs
    // until each subscription cell reads "listening".
    ASSERT_TRUE(wait_until([&] {
      return server.eval(
                 "return [...document.querySelectorAll('#events .subscription')]"
                 ".every((cell) => cell.textContent === 'listening');") == true;
    })) << server.eval("return document.querySelector('#events').innerText;");
  }

  // Polls until the entry settles. On a timeout the result stays null, so callers must assert that
  // it is not null before indexing into it.
  Json wait_for_entry(const std::string& name) {
    Json entry;
    wait_until([&] {
      entry = server.eval(settled_entry(name));
      return !entry.is_null();
    });
    return entry;
  }

  // Declared before the shell, so the server is destroyed after it.
  PageServer server;
  ShellProcess shell;
};

TEST_F(Console, ControlsCallTheBridgeAndTheLogShowsOutcomes) {
  server.eval("document.querySelector('form[data-command=\"desktop-context\"] button').click();");
  Json context = wait_for_entry("desktop-context");
  ASSERT_FALSE(context.is_null());
  EXPECT_EQ(context["state"], "resolved");
  // The outcome is the log's text, itself JSON, so it is parsed before a field can be read.
  EXPECT_EQ(Json::parse(context["outcome"].get<std::string>())["productName"], "Quellon Office");

  server.eval(R"(
    const form = document.querySelector('form[data-command="open-external-url"]');
    form.elements.url.value = 'https://office.quellon.com/x';
    form.querySelector('button').click();)");
  Json refused = wait_for_entry("open-external-url");
  ASSERT_FALSE(refused.is_null());
  EXPECT_EQ(refused["state"], "rejected");
  // The log shows the message as a JSON string, quotes included, so the expected text is dumped
  // the same way.
  EXPECT_EQ(refused["outcome"], Json("نشانی نامعتبر است").dump());
  EXPECT_EQ(refused["direction"], "rtl") << "Persian messages read right to left";

  server.eval(
      "document.querySelector('[data-operation=\"QuellonDesktop.window.setTitle\"]')"
      ".click();");
  Json title = wait_for_entry("QuellonDesktop.window.setTitle");
  ASSERT_FALSE(title.is_null());
  EXPECT_EQ(title["outcome"], R"("Command window.set_title not allowed by ACL")");
  EXPECT_EQ(title["direction"], "ltr");
}

TEST_F(Console, EventsAreLoggedAndQuitTakesTwoClicks) {
  server.eval("await QuellonDesktop.emit('deep-link://new-url', ['quellon://open/doc/7']);");
  // Waiting for the counter first keeps the log from being read before the event has reached the
  // page.
  ASSERT_TRUE(wait_until([&] {
    return server.eval(
               "return document.querySelector('[data-event=\"deep-link://new-url\"] "
               ".count').textContent;") == "1";
  }));
  Json event = server.eval(R"(
    const entry = document.querySelector('#log .entry.event');
    return {name: entry.querySelector('.name').textContent,
            payload: JSON.parse(entry.querySelector('.outcome .value').textContent)};)");
  EXPECT_EQ(event["name"], "deep-link://new-url");
  EXPECT_EQ(event["payload"], Json::array({"quellon://open/doc/7"}));

  const std::string quit =
      "document.querySelector('form[data-command=\"quit-application\"] "
      "button[type=submit]').click();";
  server.eval(quit);
  // Leaves time for a wrongly triggered quit to end the process; checked at once, the shell would
  // still seem to be running.
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(shell.running()) << "the first click only arms the button";
  // This click ends the shell, possibly before the page can answer, so the wait is short and its
  // result ignored; the exit status decides.
  server.run(quit, 3s);
  EXPECT_EQ(shell.wait_exit(20s), 0) << shell.output();
}

}  // namespace
}  // namespace quellon::e2e
