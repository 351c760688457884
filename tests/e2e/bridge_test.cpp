// The web bridge from a real page: commands, refusals, events, the invoke key, page scripts and
// link clicks.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

#include "harness/desktop.h"
#include "harness/page_server.h"
#include "harness/shell_process.h"

namespace quellon::e2e {
namespace {

namespace fs = std::filesystem;

// Runs a real shell process against a local page server and drives it with scripts in the loaded
// page. A test calls start() unless it has to bring its own opener. `shell` is declared last and
// so destroyed first, while the server it talks to still exists.
class Bridge : public ::testing::Test {
 protected:
  // `opener_exit` is the status the recording opener ends with. A failed ASSERT in here leaves
  // start() only; the calling test goes on.
  void start(int opener_exit = 0) {
    install_recording_opener(shell, opener_exit);
    shell.start();
    ASSERT_TRUE(server.wait_for_pages(1)) << shell.output();
  }
  // Gives the rejection as JSON text, so a plain message comes back inside quotes, and callers
  // compare with a quoted literal or with Json(...).dump(). If the call resolves or gives no
  // outcome, the expectation here has already failed the test.
  std::string invoke_rejection(const std::string& call) {
    auto outcome = server.run("return await " + call + ";");
    EXPECT_TRUE(outcome && !outcome->ok) << call;
    return outcome ? outcome->value.dump() : "";
  }

  PageServer server;
  ShellProcess shell;
};

TEST_F(Bridge, CommandsAnswerAndRefuse) {
  start();
  // JSON.stringify turns the answer into text, so the order of the keys is compared as well as
  // their values.
  EXPECT_EQ(server.eval("return JSON.stringify(await QuellonDesktop.invoke('desktop-context'));"),
            R"({"productName":"Quellon Office","version":"0.1.5","environment":"production",)"
            R"("updateChannel":"stable","signingAvailable":false})");
  EXPECT_EQ(server.eval("return await window.earlyContext;")["productName"], "Quellon Office")
      << "a call made before the transport was ready";

  // Command names are matched exactly: another case or an underscore for a hyphen makes an unknown
  // command, refused in the same words as a forbidden one.
  EXPECT_EQ(invoke_rejection("QuellonDesktop.invoke('Desktop-Context')"),
            R"("Command Desktop-Context not allowed by ACL")");
  EXPECT_EQ(invoke_rejection("QuellonDesktop.invoke('desktop_context')"),
            R"("Command desktop_context not allowed by ACL")");
  // The shell does implement this operation, so the refusal comes from the access policy and not
  // from a missing handler.
  EXPECT_EQ(invoke_rejection("QuellonDesktop.windowState.filename()"),
            R"("Command window_state.filename not allowed by ACL")");

  fs::path settings = shell.data_dir() / "desktop-settings.json";
  // The string 'false' must not be converted to a boolean. Json(...).dump() supplies the escaping
  // that the quotes inside the message need.
  EXPECT_EQ(invoke_rejection("QuellonDesktop.invoke('set-background-enabled', {enabled: 'false'})"),
            Json("invalid args `enabled` for command `\"set-background-enabled\"`: invalid type: "
                 "string \"false\", expected a boolean")
                .dump());
  // Has to be checked before the accepted call further down, which may write the file.
  EXPECT_FALSE(fs::exists(settings)) << "a refused write must not touch the file";
  EXPECT_EQ(invoke_rejection("QuellonDesktop.invoke('set-background-enabled')"),
            Json("invalid args `enabled` for command `\"set-background-enabled\"`: command "
                 "\"set-background-enabled\" missing required key enabled")
                .dump());
  // The extra argument `unread` is ignored and is not part of the answer.
  EXPECT_EQ(server.eval("return await QuellonDesktop.invoke('set-background-enabled', "
                        "{enabled: false, unread: 1});"),
            Json({{"enabled", false}}));
  // Reads the value through a second command, so the change must have been kept and not merely
  // echoed.
  EXPECT_EQ(server.eval("return await QuellonDesktop.invoke('get-background-settings');"),
            Json({{"enabled", false}}));
}

TEST_F(Bridge, AnotherOriginIsRefusedEverything) {
  start();
  // The navigation can cancel the driver's report of this job; the new page is what counts.
  (void)server.run("setTimeout(() => { location.href = 'http://127.0.0.1:3002/'; }, 200);", 3s);
  ASSERT_TRUE(server.wait_for_pages(2));
  // Makes sure the calls below really come from the other origin; on the first page
  // desktop-context would be answered.
  EXPECT_EQ(server.eval("return location.origin;"), "http://127.0.0.1:3002");
  // Each command gets the arguments event.listen would need, so that one cannot be refused for bad
  // arguments. The expected text is the access refusal for all five.
  for (std::string command : {"desktop-context", "get-background-settings", "quit-application",
                              "event.listen", "event.emit"}) {
    EXPECT_EQ(
        invoke_rejection("QuellonDesktop.invoke('" + command + "', {event: 'x', handler: 1})"),
        Json("Command " + command + " not allowed by ACL").dump());
  }
  // quit-application was among the refused commands, so the process must still be there.
  EXPECT_TRUE(shell.running());
}

TEST_F(Bridge, EventsReachListenersUntilTheyUnlisten) {
  start();
  server.eval(R"(
    window.seen = [];
    window.stop = await QuellonDesktop.listen('e2e-ping', (e) => window.seen.push(e));
    await QuellonDesktop.emit('e2e-ping');
    await QuellonDesktop.emit('e2e-ping', {n: 2});)");
  // Events reach the listener asynchronously, so their number is polled instead of read once.
  ASSERT_TRUE(wait_until([&] { return server.eval("return window.seen.length;") == 2; }));
  Json seen = server.eval("return window.seen;");
  EXPECT_EQ(seen[0]["event"], "e2e-ping");
  // An emit without a payload is delivered with null.
  EXPECT_TRUE(seen[0]["payload"].is_null());
  EXPECT_TRUE(seen[0]["id"].is_number());
  EXPECT_EQ(seen[1]["payload"], Json({{"n", 2}}));

  server.eval("await window.stop(); await QuellonDesktop.emit('e2e-ping', 3);");
  // The absence of an event cannot be polled for; the pause gives a third one, wrongly delivered,
  // time to arrive.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(server.eval("return window.seen.length;"), 2);
}

// Away from a page and back: the page is there again with a token and listeners of its own, so
// its first call after pageshow answers and events reach it.
TEST_F(Bridge, APageComeBackToAnswersAtOnceAndHearsEvents) {
  std::string page = PageServer::driver_page();
  // "</body>" is 7 characters long. The script goes in front of it and the tag is put back, so the
  // rest of the driver page stays as it was.
  page.replace(page.find("</body>"), 7, R"(<script>
  window.addEventListener("pageshow", (e) => {
    QuellonDesktop.invoke("desktop-context").then(
        () => report({pageshow: e.persisted, answered: true}),
        (error) => report({pageshow: e.persisted, answered: String(error)}));
  });
  QuellonDesktop.listen("e2e-back", (e) => report({heard: e.event}))
      .then(() => report({listening: true}));
</script></body>)");
  server.serve("/pages/back-forward", page);
  server.serve("/pages/away", PageServer::driver_page());
  // Counts over all reports so far, from both visits together: one of each kind after the first
  // visit, two after the second.
  const auto count = [&](const char* key) {
    const auto all = server.reports();
    return std::count_if(all.begin(), all.end(), [&](const Json& r) { return r.contains(key); });
  };
  // A visit has settled once its pageshow call has answered and its listener is registered;
  // leaving earlier would cancel them.
  const auto settled = [&](std::ptrdiff_t visits) {
    // Compares for equality, so a surplus report makes the wait fail just as a missing one does.
    return count("pageshow") == visits && count("listening") == visits;
  };
  start();
  (void)server.run("location.href = '/pages/back-forward';", 2s);
  // Page loads add up over the test: the start page is 1, this one 2, the away page 3, and the
  // return 4.
  ASSERT_TRUE(server.wait_for_pages(2)) << shell.output();
  ASSERT_TRUE(wait_until([&] { return settled(1); })) << shell.output();
  (void)server.run("location.href = '/pages/away';", 2s);
  ASSERT_TRUE(server.wait_for_pages(3)) << shell.output();
  (void)server.run("history.back();", 2s);
  // A page resumed from the engine's back-forward cache would not load again, and the count would
  // stay at 3.
  ASSERT_TRUE(server.wait_for_pages(4)) << "the page came back without loading";

  ASSERT_TRUE(wait_until([&] { return settled(2); })) << shell.output();
  for (const Json& report : server.reports()) {
    if (report.contains("pageshow")) {
      // `persisted` is false on both visits, as the page was loaded and not resumed, and a call
      // made right inside pageshow was answered.
      EXPECT_EQ(report, Json({{"pageshow", false}, {"answered", true}}));
    }
  }
  // The returned path shows that the event was emitted from the page gone back to, not from the
  // away page.
  EXPECT_EQ(server.eval("await QuellonDesktop.emit('e2e-back'); return location.pathname;"),
            "/pages/back-forward");
  EXPECT_TRUE(
      server.wait_for_report([](const Json& r) { return r.value("heard", "") == "e2e-back"; }));
}

// What a hostile page can send: members of the wrong kinds, arguments that are not objects, JSON
// nested beyond any real request. Each is refused or ignored, and the shell keeps answering.
TEST_F(Bridge, MalformedRequestsAreRefusedAndTheShellRunsOn) {
  start();
  // `post` writes straight to the message handler, past QuellonDesktop, so those messages have no
  // promise to wait for. `settle` turns a rejection into a value, so that one refusal does not end
  // the script before the next call.
  server.eval(R"(
    const post = (text) => window.webkit.messageHandlers.quellonIpc.postMessage(text);
    const deep = '['.repeat(100000) + ']'.repeat(100000);
    for (const text of ['{"cmd": 5}', '{"cmd": "desktop-context", "callback": "x", "error": -1}',
                        '{"invokeKey": [], "payload": 1}', deep,
                        '{"a": ' + deep + ', "b": 1}', 'not json'])
      post(text);
    const settle = (call) => call.then(() => 'resolved', (e) => e);
    window.answers = [
      await settle(QuellonDesktop.invoke('event.emit_to', [1])),
      await settle(QuellonDesktop.invoke('event.emit_to', {event: 'x', target: {label: 5}})),
      await settle(QuellonDesktop.invoke('event.emit', 'text')),
      await settle(QuellonDesktop.invoke('event.listen', 7)),
      await settle(QuellonDesktop.invoke('set-background-enabled', JSON.parse(
          '{"enabled": ' + '['.repeat(5000) + ']'.repeat(5000) + '}'))),
    ];)");
  const Json answers = server.eval("return window.answers;");
  // An ASSERT, because the lines below index into the array.
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_EQ(answers[0], "event.emit_to needs a target and an event name");
  EXPECT_EQ(answers[1], "event.emit_to needs a target and an event name");
  EXPECT_EQ(answers[2], "event.emit needs an event name");
  EXPECT_EQ(answers[3], "event.listen needs an event name and a handler");
  // The page could parse this body itself; it is the 5000 levels of nesting that the shell
  // refuses.
  EXPECT_EQ(answers[4], "the request body is not valid JSON");
  EXPECT_EQ(server.eval("return (await QuellonDesktop.invoke('desktop-context')).version;"),
            "0.1.5");
  // A timeout of zero only asks whether the process has already ended.
  EXPECT_FALSE(shell.wait_exit(0ms).has_value()) << shell.output();
}

TEST_F(Bridge, KeyIsPerLaunchAndAnEarlierOneGetsNoAnswer) {
  start();
  // Taken from the running process by its pid, as the page is not meant to be able to read it.
  auto first_key = invoke_key_of(shell.pid());
  ASSERT_TRUE(first_key);
  EXPECT_EQ(first_key->size(), 20u);
  server.run("QuellonDesktop.invoke('quit-application');", 3s);
  // The first shell must be gone before a second one starts on the same root.
  ASSERT_EQ(shell.wait_exit(20s), 0);

  // Takes over the first shell's root, so that the two runs differ in the launch and not in their
  // files. The page server is shared too, hence the wait for page 2.
  ShellProcess second({.env = {}, .binary = {}, .root = shell.root()});
  second.start();
  ASSERT_TRUE(server.wait_for_pages(2));
  auto second_key = invoke_key_of(second.pid());
  ASSERT_TRUE(second_key);
  EXPECT_NE(*first_key, *second_key);
  // Neither the property names of the bridge object nor, below, the source text of invoke may
  // contain the key.
  EXPECT_EQ(server.eval("return JSON.stringify(Object.keys(window.QuellonDesktop))")
                .get<std::string>()
                .find(*second_key),
            std::string::npos);
  EXPECT_EQ(server.eval("return String(QuellonDesktop.invoke).indexOf('" + *second_key + "')"), -1);

  // Builds the request by hand, with the earlier key in its header, since invoke would send the
  // current one. The body is a valid one, so nothing but the key can be the reason for dropping
  // it.
  auto replay = server.run(
      "const r = await fetch('quellon-ipc://localhost/set-background-enabled', {method: 'POST', "
      "headers: {'Content-Type': 'application/json', 'Quellon-Invoke-Key': '" +
          *first_key + "'}, body: JSON.stringify({enabled: false})}); return r.status;",
      3s);
  // No value within the 3 seconds means that fetch neither resolved nor failed.
  EXPECT_FALSE(replay.has_value()) << "an earlier launch's key must get no answer";
  EXPECT_FALSE(fs::exists(second.data_dir() / "desktop-settings.json"));
  // The dropped request is logged, but the key it carried must not appear in the output.
  EXPECT_NE(second.output().find("dropped a request"), std::string::npos);
  EXPECT_EQ(second.output().find(*first_key), std::string::npos);
}

TEST_F(Bridge, TheDialogServicesOperationsAreRefused) {
  start();
  EXPECT_EQ(invoke_rejection("QuellonDesktop.dialog.confirm({message: 'sure?'})"),
            R"("Command dialog.confirm not allowed by ACL")");
  EXPECT_EQ(invoke_rejection("QuellonDesktop.invoke('dialog.message', {message: 'x'})"),
            R"("Command dialog.message not allowed by ACL")");
  // wmctrl -l prints one line per window, so a single newline means that only the shell's own
  // window is open and no dialog came up.
  std::string windows = run_program({"wmctrl", "-l"});
  EXPECT_EQ(std::count(windows.begin(), windows.end(), '\n'), 1) << windows;
}

TEST_F(Bridge, NewWindowLinksGoToTheSystemOpenerAndPlainLinksNavigate) {
  start();
  server.eval("document.getElementById('blank').click();");
  // The opener is a separate process, so its record appears some time after the click.
  ASSERT_TRUE(wait_until([&] { return !opened(shell).empty(); })) << shell.output();
  EXPECT_EQ(opened(shell), "1:https://example.com/blank\n");

  // preventDefault keeps the engine from following the link itself, which leaves the bridge's
  // click handling as the thing under test. `once` removes the listener after this click.
  server.eval(R"(
    const meta = new MouseEvent('click', {bubbles: true, cancelable: true, metaKey: true});
    const link = document.getElementById('blank');
    link.addEventListener('click', (e) => e.preventDefault(), {once: true});
    link.dispatchEvent(meta);)");
  // Gives an opener started by mistake time to record itself before the unchanged record is
  // checked.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(opened(shell), "1:https://example.com/blank\n") << "Meta clicks are left alone";

  (void)server.run("setTimeout(() => document.getElementById('plain').click(), 200);", 3s);
  // The report comes from the page the link leads to, so its arrival proves the navigation.
  auto plain = server.wait_for_report([](const Json& r) { return r.contains("plainPage"); });
  ASSERT_TRUE(plain);
  EXPECT_EQ((*plain)["plainPage"], "object") << "the new page has the bridge";
}

TEST_F(Bridge, OpenExternalUrlHandsOnlyAllowedUrlsToTheOpener) {
  start();
  // The opener gets the normalised form: scheme and host in lower case and a slash as the path, as
  // the record below shows. The tel address goes through unchanged.
  EXPECT_EQ(server.eval("return await QuellonDesktop.invoke('open-external-url', "
                        "{url: 'HTTPS://Example.COM'});"),
            nullptr);
  EXPECT_EQ(server.eval("return await QuellonDesktop.invoke('open-external-url', "
                        "{url: 'tel:+98 21 1234'});"),
            nullptr);
  // An https address can be refused too, and with a different message from the unsupported scheme
  // below.
  EXPECT_EQ(invoke_rejection("QuellonDesktop.invoke('open-external-url', "
                             "{url: 'https://office.quellon.com/x'})"),
            R"("نشانی نامعتبر است")");
  EXPECT_EQ(invoke_rejection("QuellonDesktop.invoke('open-external-url', {url: 'file:///etc'})"),
            Json("این نوع نشانی پشتیبانی نمی\u200Cشود").dump());
  // The exact text shows that the two accepted addresses arrived in order and the two refused ones
  // not at all.
  EXPECT_EQ(opened(shell), "1:https://example.com/\n1:tel:+98 21 1234\n");
  // What the shell sets for the engine's processes alone stays out of the user's programs.
  const std::string environment = "\n" + opener_environment(shell);
  // Proves that an environment was recorded; with an empty text the two absence checks below would
  // pass for nothing. The newline put in front lets the first variable match as well.
  EXPECT_NE(environment.find("\nPATH="), std::string::npos) << environment;
  for (const char* engine_only : {"\nGDK_GL=", "\nWEBKIT_DISABLE_DMABUF_RENDERER="})
    EXPECT_EQ(environment.find(engine_only), std::string::npos) << environment;
}

TEST_F(Bridge, FailingOpenerIsOpenUrlFailed) {
  // The opener exits with 3; the page sees a fixed message and not the status.
  start(3);
  EXPECT_EQ(invoke_rejection("QuellonDesktop.invoke('open-external-url', "
                             "{url: 'https://example.com/'})"),
            R"("باز کردن نشانی ممکن نشد")");
}

// On desktops xdg-open does not recognise it waits for the browser to exit; the page must not
// wait with it. The opener here runs 10 s, records when it ends, and fails for one of the URLs.
TEST_F(Bridge, ASlowOpenerBlocksNothingAndItsAnswerComesWhenItEnds) {
  // Written by the opener after its sleep, so the file's existence shows that an opener has ended.
  const fs::path ended = shell.root() / "ended.txt";
  fs::path script = shell.bin_dir() / "xdg-open";
  // The temporary stream is closed at the end of this statement, so the script is complete before
  // it is made executable and run. An address containing "fail" exits with 4, others with 0.
  std::ofstream(script) << "#!/bin/sh\nsleep 10\necho \"$1\" >> '" << ended.string()
                        << "'\ncase \"$1\" in *fail*) exit 4;; esac\nexit 0\n";
  fs::permissions(script, fs::perms::owner_all);
  shell.start();
  ASSERT_TRUE(server.wait_for_pages(1)) << shell.output();

  // Both opens are started but not awaited, so desktop-context is called while they are pending.
  // The promise is kept on window for the later eval.
  Json next = server.eval(R"(
    const open = (url) => QuellonDesktop.invoke('open-external-url', {url})
        .then((value) => ({ok: true, value}), (error) => ({ok: false, error}));
    window.opens = Promise.all([open('https://example.com/'), open('https://example.com/fail')]);
    const started = performance.now();
    const context = await QuellonDesktop.invoke('desktop-context');
    return {product: context.productName, ms: performance.now() - started};)");
  EXPECT_EQ(next["product"], "Quellon Office");
  // The file's absence is the real check: the answer came before either 10-second opener had
  // ended. The measured time is only printed, so a slow machine cannot fail the test.
  EXPECT_FALSE(fs::exists(ended)) << "the next call waited for the opener";
  std::cout << "next call answered after " << next["ms"] << " ms while the opener ran\n";

  // 30 seconds are enough even if the two openers run one after the other. Each promise gets the
  // result of its own opener: null for the first, the error for the second.
  EXPECT_EQ(server.eval("return await window.opens;", 30s),
            Json::parse(R"([{"ok": true, "value": null},
                            {"ok": false, "error": "باز کردن نشانی ممکن نشد"}])"));
  EXPECT_TRUE(fs::exists(ended));
}

TEST_F(Bridge, QuitApplicationEndsWithZero) {
  start();
  // The outcome of the script is ignored, as the shell may end before it is reported; the exit
  // status is what counts.
  server.run("QuellonDesktop.invoke('quit-application');", 3s);
  EXPECT_EQ(shell.wait_exit(20s), 0) << shell.output();
}

}  // namespace
}  // namespace quellon::e2e
