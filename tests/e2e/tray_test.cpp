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

namespace quellon::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";

constexpr const char* kWatcherXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem">
      <arg type="s" name="service" direction="in"/>
    </method>
  </interface>
</node>)xml";

// Bus values as JSON: strings, numbers and booleans as such, dictionaries as objects, every other
// container as an array.
Json to_json(GVariant* value) {
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
      g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH))
    return g_variant_get_string(value, nullptr);
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
    return static_cast<bool>(g_variant_get_boolean(value));
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) return g_variant_get_int32(value);
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return g_variant_get_uint32(value);
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_BYTE)) return g_variant_get_byte(value);
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    Json json = to_json(inner);
    g_variant_unref(inner);
    return json;
  }
  bool dictionary = g_variant_is_of_type(value, G_VARIANT_TYPE("a{s*}"));
  Json json = dictionary ? Json::object() : Json::array();
  for (gsize i = 0; i < g_variant_n_children(value); ++i) {
    GVariant* child = g_variant_get_child_value(value, i);
    if (dictionary) {
      GVariant* key = g_variant_get_child_value(child, 0);
      GVariant* entry = g_variant_get_child_value(child, 1);
      json[g_variant_get_string(key, nullptr)] = to_json(entry);
      g_variant_unref(key);
      g_variant_unref(entry);
    } else {
      json.push_back(to_json(child));
    }
    g_variant_unref(child);
  }
  return json;
}

// A tray host: owns org.kde.StatusNotifierWatcher on its own connection and serves it from a
// thread of its own; reads and clicks through blocking calls.
class TrayHost {
 public:
  TrayHost() : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
    g_main_context_push_thread_default(context_);
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    info_ = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    static const GDBusInterfaceVTable vtable = {on_watcher_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher", info_->interfaces[0],
                                      &vtable, this, nullptr, nullptr);
    g_dbus_connection_signal_subscribe(
        connection_, nullptr, kMenuInterface, "ItemsPropertiesUpdated", nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_properties_updated, this, nullptr);
    GVariant* reply =
        call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
             g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u));
    g_variant_unref(reply);
    g_main_context_pop_thread_default(context_);
    thread_ = std::thread([this] { g_main_loop_run(loop_); });
  }

  ~TrayHost() {
    g_main_loop_quit(loop_);
    thread_.join();
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    g_dbus_node_info_unref(info_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  // The service name of the first item that registers.
  std::optional<std::string> wait_for_item(std::chrono::milliseconds timeout = 20s) {
    wait_until([&] { return !registered().empty(); }, timeout);
    auto names = registered();
    if (names.empty()) return std::nullopt;
    item_ = names.front();
    Json properties = item_properties();
    if (properties.is_object()) menu_path_ = properties.value("Menu", "");
    return item_;
  }

  std::vector<std::string> registered() {
    std::lock_guard lock(mutex_);
    return registered_;
  }

  Json item_properties() {
    return result(call(item_.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                       "GetAll", g_variant_new("(s)", kItemInterface)))[0];
  }
  void item_method(const char* method) {
    g_variant_unref(call(item_.c_str(), "/StatusNotifierItem", kItemInterface, method,
                         g_variant_new("(ii)", 0, 0)));
  }

  // The menu as [id, properties, children] per node, the root first.
  Json layout() {
    const char* none[] = {nullptr};
    return result(call(item_.c_str(), menu_path_.c_str(), kMenuInterface, "GetLayout",
                       g_variant_new("(ii^as)", 0, -1, none)))[1];
  }
  int menu_id(const std::string& label) {
    Json menu = layout();
    for (const Json& item : menu[2])
      if (item[1].value("label", "") == label) return item[0];
    ADD_FAILURE() << "no menu item labelled " << label;
    return -1;
  }
  // A click on the menu item with this label; the reply may never come when the item ends the
  // shell.
  void click(const std::string& label) {
    GVariant* reply =
        call(item_.c_str(), menu_path_.c_str(), kMenuInterface, "Event",
             g_variant_new("(isvu)", menu_id(label), "clicked", g_variant_new_int32(0), 0u));
    if (reply) g_variant_unref(reply);
  }

  // The toggle-state values that ItemsPropertiesUpdated carried, in order.
  std::vector<int> toggle_updates() {
    std::lock_guard lock(mutex_);
    return toggle_updates_;
  }

 private:
  GVariant* call(const char* name, const char* path, const char* interface, const char* method,
                 GVariant* parameters) {
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(connection_, name, path, interface, method, parameters, nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!reply) {
      last_error_ = error->message;
      g_error_free(error);
    }
    return reply;
  }
  Json result(GVariant* reply) {
    if (!reply) {
      ADD_FAILURE() << last_error_;
      return Json::array({Json(), Json()});
    }
    Json json = to_json(reply);
    g_variant_unref(reply);
    return json;
  }

  static void on_watcher_call(GDBusConnection*, const char*, const char*, const char*, const char*,
                              GVariant* parameters, GDBusMethodInvocation* invocation,
                              gpointer data) {
    auto* self = static_cast<TrayHost*>(data);
    const char* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    {
      std::lock_guard lock(self->mutex_);
      self->registered_.push_back(service);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static void on_properties_updated(GDBusConnection*, const char*, const char*, const char*,
                                    const char*, GVariant* parameters, gpointer data) {
    auto* self = static_cast<TrayHost*>(data);
    Json updated = to_json(parameters)[0];
    std::lock_guard lock(self->mutex_);
    for (const Json& item : updated)
      if (item[1].contains("toggle-state"))
        self->toggle_updates_.push_back(item[1]["toggle-state"]);
  }

  GMainContext* context_;
  GMainLoop* loop_;
  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> registered_;
  std::vector<int> toggle_updates_;
  std::string item_, menu_path_, last_error_;
};

const std::string kOpen = "باز کردن Quellon Office";
const std::string kCheckUpdate = "بررسی به\u200Cروزرسانی";
const std::string kBackground = "اجرای پس\u200Cزمینه";
const std::string kQuit = "خروج کامل";

class Tray : public ::testing::Test {
 protected:
  void start_shell() {
    shell.start();
    ASSERT_TRUE(server.wait_for_pages(1)) << shell.output();
    auto shown = wait_for_main_window();
    ASSERT_TRUE(shown);
    window = *shown;
  }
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
  EXPECT_EQ(item["Title"], "");
  EXPECT_EQ(item["ToolTip"], Json::parse(R"(["", [], "", ""])"));
  EXPECT_EQ(item["ItemIsMenu"], false);

  // From the source tree by its configured path: __FILE__ may be relative to the build directory.
  std::ifstream in(fs::path(QUELLON_SOURCE_DIR) / "resources/icons/icon-32.rgba", std::ios::binary);
  std::string rgba(std::istreambuf_iterator<char>(in), {});
  ASSERT_EQ(rgba.size(), 4096u);
  Json argb = Json::array();
  for (size_t i = 0; i < rgba.size(); i += 4)
    for (size_t from : {i + 3, i, i + 1, i + 2}) argb.push_back(static_cast<uint8_t>(rgba[from]));
  EXPECT_EQ(item["IconPixmap"], Json::array({Json::array({32, 32, argb})}));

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
