// The page is untrusted. Only the committed top-frame document of an allowed origin reaches a
// command: not the document the window is leaving, not an opaque origin, not a frame inside the
// page. Page scripts never see the invoke key, and what a page sends to the bridge cannot end the
// shell or grow its memory. The origin cases run over both transports.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "harness/desktop.h"
#include "harness/page_server.h"
#include "harness/shell_process.h"
#include "support/files.h"

namespace quellon::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kAllowed = "http://localhost:3002";
const std::string kRefused = "http://127.0.0.1:3002";
constexpr const char* kFallback = "[QuellonDesktop] the bridge's URL scheme is blocked here";
constexpr const char* kAclRefusal = "Command set-background-enabled not allowed by ACL";

enum class Transport { Scheme, Channel };

std::string transport_name(const ::testing::TestParamInfo<Transport>& info) {
  return info.param == Transport::Scheme ? "Scheme" : "MessageChannel";
}

// A page for this transport: on the channel's, the page's own content-security policy refuses
// the bridge's URL scheme, so the bridge falls back to the native message channel.
std::string page_for(Transport transport, std::string page) {
  if (transport == Transport::Channel) {
    page.insert(page.find("<head>") + 6,
                R"(<meta http-equiv="Content-Security-Policy" content="connect-src 'self'">)");
  }
  return page;
}

int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

using quellon::support::read_file;

class UntrustedPage : public ::testing::TestWithParam<Transport> {
 protected:
  void SetUp() override {
    server.serve("/pages/driver", page_for(GetParam(), PageServer::driver_page()));
    shell.start();
    ASSERT_TRUE(server.wait_for_pages(1)) << shell.output();
    // A bare "%" and "%00" in the address: a strict URL parser refused such a page everything.
    ASSERT_NO_FATAL_FAILURE(go(kAllowed + "/pages/driver?bare=%&nul=%00"));
    expect_allowed_page_works();
    if (GetParam() == Transport::Channel) {
      ASSERT_NE(shell.output().find(kFallback), std::string::npos) << shell.output();
    }
  }

  // Runs `before` in the current driver page, then navigates it to `url`, which is a driver page
  // again once every redirect is followed.
  void go(const std::string& url, const std::string& before = "") {
    const int pages = server.pages_loaded();
    // The navigation can cancel the driver's report of this job; the new page is what counts.
    (void)server.run(before + "setTimeout(() => { location.href = '" + url + "'; }, 300);", 3s);
    ASSERT_TRUE(server.wait_for_pages(pages + 1)) << shell.output();
  }

  // Loads `url`, a page that reports by itself, and waits for its report named `name`.
  Json visit(const std::string& url, const std::string& name) {
    (void)server.run("setTimeout(() => { location.href = '" + url + "'; }, 100);", 3s);
    auto report = server.wait_for_report([&](const Json& r) { return r.contains(name); }, 30s);
    EXPECT_TRUE(report) << "no report from " << url << "\n" << shell.output();
    return report ? (*report)[name] : Json();
  }

  void expect_allowed_page_works() {
    EXPECT_EQ(server.eval("return location.origin;"), kAllowed);
    EXPECT_EQ(server.eval("return (await QuellonDesktop.invoke('desktop-context')).version;"),
              "0.1.5");
    EXPECT_FALSE(fs::exists(settings())) << "a refused call changed the settings";
  }

  // Every call that a page leaving the window made settled as refused, or lost its answer when
  // the page went; none succeeded. Returns how many were refused.
  int leaving_page_refusals() {
    int refused = 0;
    for (const auto& report : server.reports()) {
      if (!report.is_object() || !report.contains("leaving")) continue;
      EXPECT_EQ(report["leaving"], "rejected") << report.dump();
      if (report["value"] == kAclRefusal) ++refused;
    }
    return refused;
  }

  fs::path settings() const { return shell.data_dir() / "desktop-settings.json"; }

  PageServer server;
  ShellProcess shell;
};

// Calls set-background-enabled every 20 ms until the page is gone, reporting each outcome.
constexpr const char* kKeepInvoking = R"(
  setInterval(() => QuellonDesktop.invoke('set-background-enabled', {enabled: true}).then(
      (value) => report({leaving: 'resolved', value}),
      (value) => report({leaving: 'rejected', value})), 20);
)";

TEST_P(UntrustedPage, ARefusedPageNavigatingToAnAllowedOriginIsNeverCreditedWithIt) {
  server.redirect("/pages/to-allowed", kAllowed + "/pages/slow-driver");
  // The allowed origin answers slowly, so the refused page runs on while the navigation waits.
  server.serve("/pages/slow-driver", page_for(GetParam(), PageServer::driver_page()), "text/html",
               {}, 3s);

  SCOPED_TRACE("direct navigation");
  ASSERT_NO_FATAL_FAILURE(go(kRefused + "/pages/driver"));
  auto refused = server.run("return await QuellonDesktop.invoke('get-background-settings');");
  ASSERT_TRUE(refused && !refused->ok);
  EXPECT_EQ(refused->value, "Command get-background-settings not allowed by ACL");
  ASSERT_NO_FATAL_FAILURE(go(kAllowed + "/pages/driver", kKeepInvoking));
  const int direct = leaving_page_refusals();
  EXPECT_GE(direct, 3);
  expect_allowed_page_works();

  SCOPED_TRACE("redirect while pending");
  ASSERT_NO_FATAL_FAILURE(go(kRefused + "/pages/driver"));
  ASSERT_NO_FATAL_FAILURE(go(kRefused + "/pages/to-allowed", kKeepInvoking));
  EXPECT_GE(leaving_page_refusals() - direct, 10) << "few calls while the navigation was pending";
  expect_allowed_page_works();

  EXPECT_EQ(server.eval("return await QuellonDesktop.invoke('set-background-enabled', "
                        "{enabled: true});"),
            Json({{"enabled", true}}));
  EXPECT_EQ(Json::parse(read_file(settings())), Json({{"backgroundEnabled", true}}));
}

// A document of the allowed origin sent with the content-security policy "sandbox" has an
// opaque origin, as sandboxed documents and data: URLs do.
TEST_P(UntrustedPage, ADocumentWithAnOpaqueOriginIsRefused) {
  server.serve(
      "/pages/sandboxed", R"(<!doctype html><html><head><meta charset="utf-8"></head>
<body><script>
  const report = (value) =>
      fetch('/report', {method: 'POST', mode: 'no-cors', body: JSON.stringify(value)});
  (async () => {
    const outcomes = [];
    for (let i = 0; i < 3; i++)
      outcomes.push(await QuellonDesktop.invoke('set-background-enabled', {enabled: true}).then(
          (value) => ['resolved', value], (value) => ['rejected', value]));
    await report({opaque: {origin: self.origin, outcomes}});
    location.href = '/pages/driver';
  })();
</script></body></html>)",
      "text/html",
      {{"Content-Security-Policy", GetParam() == Transport::Channel
                                       ? "sandbox allow-scripts; connect-src http://localhost:3002"
                                       : "sandbox allow-scripts"}});
  const int pages = server.pages_loaded();
  const Json opaque = visit(kAllowed + "/pages/sandboxed", "opaque");
  EXPECT_EQ(opaque["origin"], "null");
  EXPECT_EQ(opaque["outcomes"],
            Json::array(
                {{"rejected", kAclRefusal}, {"rejected", kAclRefusal}, {"rejected", kAclRefusal}}));
  ASSERT_TRUE(server.wait_for_pages(pages + 1)) << shell.output();
  expect_allowed_page_works();
}

// A frame of another origin inside the allowed page has no bridge, but it can reach the message
// channel and the URL scheme itself. Here it even holds the key, read from the shell's memory. The
// channel's answers come back to the frame alone: its greeting is never answered with the top
// document's token, and its call with the refusal.
TEST_P(UntrustedPage, AFrameInsideTheAllowedPageIsRefusedEvenWithTheKey) {
  auto key = invoke_key_of(shell.pid());
  ASSERT_TRUE(key);
  server.serve("/pages/frame", R"(<!doctype html><html><head><meta charset="utf-8"></head>
<body><script>
  const KEY = ')" + *key + R"(';
  (async () => {
    const seen = {bridge: typeof window.QuellonDesktop};
    const channel = window.webkit.messageHandlers.quellonIpc;
    seen.hello = String(await channel.postMessage(JSON.stringify({hello: true, invokeKey: KEY})));
    seen.channel = await channel.postMessage(JSON.stringify({
      cmd: 'set-background-enabled', payload: {enabled: true}, origin: 'http://localhost:3002',
      documentToken: '', invokeKey: KEY}));
    const response = await fetch('quellon-ipc://localhost/set-background-enabled', {
      method: 'POST', body: JSON.stringify({enabled: true}),
      headers: {'Content-Type': 'application/json', 'Quellon-Invoke-Key': KEY}});
    seen.scheme = [response.headers.get('Quellon-Ok'), await response.json()];
    await fetch('/report', {method: 'POST', body: JSON.stringify({frame: seen})});
  })();
</script></body></html>)");
  server.eval(
      "const frame = document.createElement('iframe');"
      "frame.src = '" +
      kRefused +
      "/pages/frame';"
      "document.body.appendChild(frame);");
  auto report = server.wait_for_report([](const Json& r) { return r.contains("frame"); });
  ASSERT_TRUE(report) << shell.output();
  EXPECT_EQ((*report)["frame"]["bridge"], "undefined");
  EXPECT_EQ((*report)["frame"]["scheme"], Json::array({"false", kAclRefusal}));
  EXPECT_EQ((*report)["frame"]["hello"], "undefined");
  EXPECT_EQ((*report)["frame"]["channel"], "-" + Json(kAclRefusal).dump());
  expect_allowed_page_works();
}

// Every trap a page can lay for the key: replaced built-ins, setters and getters on
// Object.prototype for the bridge's names and for every member fetch reads from its init, an
// inherited toJSON and iterator. The page records what each trap is handed, then calls commands
// the ordinary way.
constexpr const char* kTrapPage = R"(<!doctype html><html><head><meta charset="utf-8"></head>
<body><script>
(() => {
  const keep = {stringify: JSON.stringify, fetch: window.fetch.bind(window),
                ownKeys: Reflect.ownKeys, describe: Object.getOwnPropertyDescriptor,
                define: Object.defineProperty, apply: Reflect.apply, toText: String};
  const seen = [];
  let recording = true;
  // Every text reachable from what a trap was handed, without running page getters.
  const texts = (value, depth = 0, out = []) => {
    if (typeof value === 'string') out[out.length] = value;
    if (value === null || (typeof value !== 'object' && typeof value !== 'function') || depth > 4)
      return out;
    if (typeof value === 'function') out[out.length] = keep.apply(Function.prototype.toString, value, []);
    const names = keep.ownKeys(value);
    for (let i = 0; i < names.length; i++) {
      const d = keep.describe(value, names[i]);
      if (d && 'value' in d) texts(d.value, depth + 1, out);
    }
    return out;
  };
  const record = (where, value) => {
    if (!recording) return;
    recording = false;
    try { seen[seen.length] = where + ': ' + texts(value).join(' | '); }
    finally { recording = true; }
  };
  const wrap = (owner, name) => {
    const original = owner[name];
    owner[name] = function (...args) {
      record(keep.toText(name), [this, args]);
      return keep.apply(original, this, args);
    };
  };
  wrap(Object, 'assign'); wrap(Object, 'keys'); wrap(Object, 'entries');
  wrap(JSON, 'stringify'); wrap(JSON, 'parse'); wrap(Reflect, 'apply');
  wrap(window, 'fetch'); wrap(window, 'encodeURIComponent'); wrap(window, 'setTimeout');
  wrap(Map.prototype, 'set'); wrap(Map.prototype, 'get');
  wrap(Array.prototype, 'push'); wrap(Array.prototype, 'shift');
  wrap(Promise.prototype, 'then');
  wrap(Headers.prototype, 'get'); wrap(Headers.prototype, 'set'); wrap(Headers.prototype, 'append');
  wrap(Response.prototype, 'text'); wrap(Response.prototype, 'json');
  wrap(String.prototype, 'indexOf'); wrap(String.prototype, 'slice');
  const members = ['Quellon-Invoke-Key', 'Quellon-Document', 'Quellon-Callback', 'Content-Type',
                   'invokeKey', 'documentToken', 'cmd', 'payload', 'origin', 'options',
                   'method', 'body', 'headers', 'signal', 'credentials', 'mode', 'cache',
                   'redirect', 'referrer', 'referrerPolicy', 'integrity', 'keepalive', 'priority',
                   'duplex', 'then', Symbol.iterator];
  for (const name of members) {
    keep.define(Object.prototype, name, {
      configurable: true,
      get() { record('get ' + keep.toText(name), this); return undefined; },
      set(value) {
        record('set ' + keep.toText(name), [this, value]);
        keep.define(this, name, {value, writable: true, enumerable: true, configurable: true});
      },
    });
  }
  keep.define(Object.prototype, 'toJSON', {configurable: true, value(key) {
    record('toJSON', this);
    return this;
  }});

  (async () => {
    const settle = (call) => call.then((v) => ['resolved', v], (e) => ['rejected', e]);
    const results = [
      await settle(QuellonDesktop.invoke('desktop-context')),
      await settle(QuellonDesktop.invoke('set-background-enabled', {enabled: false})),
      await settle(QuellonDesktop.invoke('get-background-settings', {}, {headers: {'X-Trap': '1'}})),
      await settle(QuellonDesktop.invoke('window_state.filename')),
      await settle(QuellonDesktop.invoke('show-native-notification', new Uint8Array([1, 2, 3]))),
    ];
    let heard = null;
    await QuellonDesktop.listen('trap-ping', (event) => { heard = event.payload; });
    await QuellonDesktop.emit('trap-ping', 'pong');
    for (let i = 0; i < 100 && heard === null; i++)
      await new Promise((resolve) => setTimeout(resolve, 20));
    recording = false;
    await keep.fetch('/report', {method: 'POST',
                                 body: keep.stringify({traps: {results, heard, seen}})});
  })();
})();
</script></body></html>)";

TEST_P(UntrustedPage, NoTrapLaidByThePageEverSeesTheKey) {
  auto key = invoke_key_of(shell.pid());
  ASSERT_TRUE(key);
  server.serve("/pages/traps", page_for(GetParam(), kTrapPage));
  const Json traps = visit(kAllowed + "/pages/traps", "traps");
  const Json context = {{"productName", "Quellon Office"},
                        {"version", "0.1.5"},
                        {"environment", "production"},
                        {"updateChannel", "stable"},
                        {"signingAvailable", false}};
  EXPECT_EQ(traps["results"][0], Json::array({"resolved", context}));
  EXPECT_EQ(traps["results"][1], Json::array({"resolved", {{"enabled", false}}}));
  EXPECT_EQ(traps["results"][2], Json::array({"resolved", {{"enabled", false}}}));
  EXPECT_EQ(traps["results"][3],
            Json::array({"rejected", "Command window_state.filename not allowed by ACL"}));
  EXPECT_EQ(traps["results"][4][0], "rejected") << "bytes are no notification request";
  EXPECT_EQ(traps["heard"], "pong");

  const Json& seen = traps["seen"];
  EXPECT_GT(seen.size(), 20u) << "the traps were not live";
  for (const auto& entry : seen)
    EXPECT_EQ(entry.get<std::string>().find(*key), std::string::npos) << entry;
  EXPECT_EQ(occurrences(shell.output(), *key), 0);
}

INSTANTIATE_TEST_SUITE_P(Transports, UntrustedPage,
                         ::testing::Values(Transport::Scheme, Transport::Channel), transport_name);

long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

class BridgeInputs : public ::testing::Test {
 protected:
  void SetUp() override {
    shell.start();
    ASSERT_TRUE(server.wait_for_pages(1)) << shell.output();
  }

  PageServer server;
  ShellProcess shell;
};

// Requests with the right key that the scheme cannot read are refused; the shell answers the next
// call as usual.
TEST_F(BridgeInputs, MalformedSchemeRequestsAreRefusedAndTheShellAnswersOn) {
  auto key = invoke_key_of(shell.pid());
  ASSERT_TRUE(key);
  const Json answers = server.eval("const KEY = '" + *key + R"(';
    const send = (path, init) => fetch('quellon-ipc://localhost' + path, init).then(
        async (r) => [r.headers.get('Quellon-Ok'), await r.text()], (e) => 'failed: ' + e);
    const json = {'Quellon-Invoke-Key': KEY, 'Content-Type': 'application/json'};
    return [
      await send('', {method: 'POST', headers: json, body: '{}'}),
      await send('/', {method: 'POST', headers: json, body: '{}'}),
      await send('/%FF', {method: 'POST', headers: json, body: '{}'}),
      await send('/desktop-context', {method: 'POST', body: '--x--', headers:
          {'Quellon-Invoke-Key': KEY, 'Content-Type': 'multipart/form-data; boundary=x'}}),
      await send('/desktop-context', {headers: {'Quellon-Invoke-Key': KEY}}),
      await send('/desktop-context', {method: 'POST', headers: json, body: '{'}),
    ];)");
  const Json unsupported = Json::array({"false", R"("unsupported request")"});
  EXPECT_EQ(answers, Json::array({unsupported,
                                  unsupported,
                                  unsupported,
                                  unsupported,
                                  unsupported,
                                  {"false", R"("the request body is not valid JSON")"}}));
  EXPECT_EQ(server.eval("return (await QuellonDesktop.invoke('desktop-context')).version;"),
            "0.1.5");
  EXPECT_TRUE(shell.running()) << shell.output();
}

// Requests without the key get no answer, yet the shell holds only a few of them: 100,000 leave
// the UI process's memory where it was.
TEST_F(BridgeInputs, WrongKeyRequestsAreReleased) {
  server.eval(R"(
    window.flood = async (total) => {
      let sent = 0, settled = 0;
      const one = () => {
        sent++;
        fetch('quellon-ipc://localhost/set-background-enabled', {method: 'POST',
              headers: {'Quellon-Invoke-Key': 'not-this-launchs-key', 'Content-Type':
                        'application/json'}, body: '{"enabled": true}'})
            .then(() => settled++, () => settled++);
      };
      while (sent < total) {
        for (let i = 0; i < 256 && sent < total; i++) one();
        while (settled < sent - 32) await new Promise((resolve) => setTimeout(resolve, 5));
      }
      return sent - settled;
    };)");
  // The first thousands warm the engine's caches and the allocator up.
  EXPECT_EQ(server.eval("return await flood(5000);", 300s), 32);
  const long before = resident_kib(shell.pid());
  EXPECT_EQ(server.eval("return await flood(100000);", 600s), 32) << "held without bound";
  const long after = resident_kib(shell.pid());
  std::printf("UI process resident: %ld KiB before, %ld KiB after 100,000 wrong-key requests\n",
              before, after);
  EXPECT_LT(after - before, 8 * 1024);
  EXPECT_FALSE(fs::exists(shell.data_dir() / "desktop-settings.json"));
  EXPECT_EQ(server.eval("return (await QuellonDesktop.invoke('desktop-context')).version;"),
            "0.1.5");
}

}  // namespace
}  // namespace quellon::e2e
