// Deep links: org.freedesktop.Application.Open on the session bus reaches the page as one
// "deep-link://new-url" event per call, and never brings the window forward.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <thread>

#include "harness/desktop.h"
#include "harness/page_server.h"
#include "harness/shell_process.h"
#include "harness/tray_host.h"

namespace quellon::e2e {
namespace {

constexpr const char* kObjectPath = "/com/quellon/officedesktop";

// The test's own connection to the private session bus that the shell also uses.
class SessionBus {
 public:
  SessionBus() : connection_(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {}
  ~SessionBus() {
    if (connection_) g_object_unref(connection_);
  }

  // The process id behind the application's bus name; 0 while nobody owns it.
  pid_t owner_pid() {
    GVariant* owner = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetNameOwner", g_variant_new("(s)", kIdentifier));
    if (!owner) return 0;
    const gchar* unique = nullptr;
    g_variant_get(owner, "(&s)", &unique);
    GVariant* pid = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetConnectionUnixProcessID", g_variant_new("(s)", unique));
    g_variant_unref(owner);
    if (!pid) return 0;
    guint32 value = 0;
    g_variant_get(pid, "(u)", &value);
    g_variant_unref(pid);
    return static_cast<pid_t>(value);
  }

  // Calls Open through a proxy for the application's object; the error text, or empty.
  std::string open(const std::vector<std::string>& uris) {
    GError* error = nullptr;
    GDBusProxy* proxy = g_dbus_proxy_new_sync(
        connection_,
        static_cast<GDBusProxyFlags>(G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES |
                                     G_DBUS_PROXY_FLAGS_DO_NOT_CONNECT_SIGNALS |
                                     G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START),
        nullptr, kIdentifier, kObjectPath, "org.freedesktop.Application", nullptr, &error);
    if (!proxy) return take(error);
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    for (const auto& uri : uris) g_variant_builder_add(&list, "s", uri.c_str());
    GVariant* reply =
        g_dbus_proxy_call_sync(proxy, "Open", g_variant_new("(asa{sv})", &list, nullptr),
                               G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    g_object_unref(proxy);
    if (!reply) return take(error);
    g_variant_unref(reply);
    return {};
  }

  // Takes the application's bus name for this test; false when that fails.
  bool hold_name() {
    GVariant* reply =
        call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
             g_variant_new("(su)", kIdentifier, 4u /* do not queue */));
    if (!reply) return false;
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    return result == 1;  // primary owner
  }
  void release_name() {
    if (GVariant* reply =
            call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                 "ReleaseName", g_variant_new("(s)", kIdentifier)))
      g_variant_unref(reply);
  }

 private:
  GVariant* call(const char* name, const char* path, const char* interface, const char* method,
                 GVariant* args) {
    return g_dbus_connection_call_sync(connection_, name, path, interface, method, args, nullptr,
                                       G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
  }
  static std::string take(GError* error) {
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
  }

  GDBusConnection* connection_;
};

class DeepLink : public ::testing::Test {
 protected:
  // Starts the shell and subscribes the page; returns once the shell owns its bus name.
  void start() {
    shell.start();
    ASSERT_TRUE(server.wait_for_pages(1)) << shell.output();
    ASSERT_TRUE(wait_until([&] { return find_window(kMainWindowTitle).has_value(); }));
    window = *find_window(kMainWindowTitle);
    server.eval(R"(
      await QuellonDesktop.listen('deep-link://new-url', (e) => report({deepLink: e.payload}));)");
    ASSERT_TRUE(wait_until([&] { return bus.owner_pid() == shell.pid(); }));
  }
  std::vector<Json> deep_links() const {
    std::vector<Json> links;
    for (const Json& r : server.reports())
      if (r.is_object() && r.contains("deepLink")) links.push_back(r["deepLink"]);
    return links;
  }
  bool wait_for_deep_links(size_t count) {
    return wait_until([&] { return deep_links().size() >= count; });
  }

  SessionBus bus;
  // A desktop that shows tray icons: a close in background mode hides the window into the tray.
  TrayHost status_area;
  PageServer server;
  ShellProcess shell;
  std::string window;
};

TEST_F(DeepLink, EachOpenIsOneEventWithItsUrlsInOrderAndThePageCannotQuery) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_EQ(bus.open({"quellon://doc/1", "QUELLON://Doc/2?x=a b"}), "");
  ASSERT_TRUE(wait_for_deep_links(1));
  ASSERT_EQ(bus.open({"quellon://third"}), "");
  ASSERT_TRUE(wait_for_deep_links(2));

  std::this_thread::sleep_for(500ms);  // room for a stray third event
  EXPECT_EQ(deep_links(), (std::vector<Json>{
                              Json::array({"quellon://doc/1", "quellon://Doc/2?x=a%20b"}),
                              Json::array({"quellon://third"}),
                          }));

  auto query = server.run("return await QuellonDesktop.deepLink.getCurrent();");
  ASSERT_TRUE(query);
  EXPECT_FALSE(query->ok);
  EXPECT_EQ(query->value, "Command deep_link.get_current not allowed by ACL");
}

TEST_F(DeepLink, ReachesTheLoadedPageWhileTheWindowStaysHidden) {
  ASSERT_NO_FATAL_FAILURE(start());
  request_close(window);  // background mode is on: the window hides
  ASSERT_TRUE(wait_until([&] { return !window_viewable(window); }));

  ASSERT_EQ(bus.open({"quellon://while-hidden"}), "");
  ASSERT_TRUE(wait_for_deep_links(1));
  EXPECT_EQ(deep_links()[0], Json::array({"quellon://while-hidden"}));
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(window_viewable(window));
}

TEST_F(DeepLink, StartsWhenTheNameIsTakenAndServesOnceItIsFree) {
  ASSERT_TRUE(bus.hold_name());
  shell.start();
  ASSERT_TRUE(server.wait_for_pages(1)) << shell.output();
  EXPECT_TRUE(shell.running());

  bus.release_name();
  ASSERT_TRUE(wait_until([&] { return bus.owner_pid() == shell.pid(); }));
  server.eval(R"(
    await QuellonDesktop.listen('deep-link://new-url', (e) => report({deepLink: e.payload}));)");
  ASSERT_EQ(bus.open({"quellon://late"}), "");
  ASSERT_TRUE(wait_for_deep_links(1));
}

// Without a session bus the deep-link service lets the build go on; it is the tray, which cannot
// be exported, that then fails the setup hook.
TEST_F(DeepLink, WithoutASessionBusOnlyTheTrayStopsStartUp) {
  ShellProcess alone(
      ShellProcess::Options{.env = {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"}},
                            .binary = {},
                            .root = {}});
  alone.start();
  EXPECT_EQ(alone.wait_exit(30s), 101);
  EXPECT_EQ(alone.output().find("error while building"), std::string::npos) << alone.output();
  EXPECT_NE(alone.output().find("Failed to setup app: "), std::string::npos) << alone.output();
}

}  // namespace
}  // namespace quellon::e2e
