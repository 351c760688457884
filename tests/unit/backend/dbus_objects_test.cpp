// The shell's D-Bus objects on a private bus, called as a desktop would call them. The objects are
// served by this thread's main loop, which every wait turns; the far ends are test peers on
// connections of their own.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "backend/gtk/dbus/application_bus.h"
#include "backend/gtk/dbus/dbus_menu.h"
#include "backend/gtk/dbus/dbus_notification_center.h"
#include "backend/gtk/dbus/dbus_object.h"
#include "backend/gtk/dbus/file_manager.h"
#include "backend/gtk/dbus/status_notifier_item.h"
#include "backend/gtk/glib/glib_ptr.h"
#include "config/build_config.h"
#include "support/dbus_peer.h"
#include "support/notification_server.h"
#include "support/status_notifier_watcher.h"

namespace quellon::backend {
namespace {

using support::DbusPeer;
using support::NotificationServer;
using GSourcePtr = std::unique_ptr<GSource, ReleaseWith<g_source_unref>>;

// Each test program runs one case (ctest), so each case has a bus of its own. Stopping it waits
// for every reference to the process's connection to go: a leak shows as a warning and a wait.
class PrivateBus : public ::testing::Environment {
 public:
  // g_test_dbus_up starts a daemon and points DBUS_SESSION_BUS_ADDRESS at it, so later session bus
  // connections land there. GoogleTest runs this before it builds the first fixture.
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
  }
  void TearDown() override {
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

 private:
  GTestDBus* bus_ = nullptr;
};
// Registered during static initialization, before the tests are run. GoogleTest takes ownership
// and deletes the object, so the plain `new` needs no delete here.
[[maybe_unused]] const auto* const kPrivateBus =
    ::testing::AddGlobalTestEnvironment(new PrivateBus);

// Turns the main loop until `done` holds or five seconds pass; true when it holds.
bool turn_until(const std::function<bool()>& done) {
  bool late = false;
  GSourcePtr deadline(g_timeout_source_new_seconds(5));
  g_source_set_callback(
      deadline.get(),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &late, nullptr);
  g_source_attach(deadline.get(), nullptr);
  // Peers' threads change what `done` reads without waking this loop.
  GSourcePtr tick(g_timeout_source_new(5));
  // The tick only ends a blocking iteration, so that `done` is asked again about every 5 ms even
  // when nothing else happens on this loop.
  g_source_set_callback(
      tick.get(), [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
  g_source_attach(tick.get(), nullptr);
  while (!done() && !late) g_main_context_iteration(nullptr, TRUE);
  // Dropping our reference would not detach a source the context still holds, and the deadline's
  // callback writes to the local `late`, so both are destroyed before returning.
  g_source_destroy(deadline.get());
  g_source_destroy(tick.get());
  // Asked once more, so that a condition met on the last turn counts. On success `done` has
  // therefore run at least twice, which matters when it has side effects.
  return done();
}

// A reply, or the D-Bus error's name.
struct Reply {
  // A method without results still replies with an empty tuple, so a null value means the call
  // failed.
  GVariantPtr value;
  std::string error;
};

// Calls as the far end would, from `caller`, turning the main loop until the reply comes.
Reply call(GDBusConnection* caller, const char* name, const char* path, const char* interface,
           const char* method, GVariant* parameters) {
  // The call is asynchronous because the objects answer on this thread: a synchronous call would
  // block the loop that has to serve it.
  std::optional<Reply> reply;
  g_dbus_connection_call(
      caller, name, path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
      nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        GErrorSlot error;
        Reply answer{GVariantPtr(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result,
                                                               error.out())),
                     ""};
        if (!answer.value) {
          // A D-Bus error gives its name, such as kInvalidArgs; an error that has no D-Bus name
          // gives its message instead.
          GCharPtr remote(g_dbus_error_get_remote_error(*error.out()));
          answer.error = remote ? remote.get() : error.message();
        }
        *static_cast<std::optional<Reply>*>(data) = std::move(answer);
      },
      &reply);
  EXPECT_TRUE(turn_until([&] { return reply.has_value(); })) << method << " was not answered";
  return reply ? std::move(*reply) : Reply{nullptr, "no reply"};
}

// No type annotations are asked for, yet GVariant still writes them inside a variant. That is why
// the expected texts below have a bare {} at the outer level but @av [] within <...>.
std::string print(GVariant* value) {
  GCharPtr printed(g_variant_print(value, FALSE));
  return printed.get();
}

// The process's own connection, which the objects use; each case holds it while it runs.
class SessionBus {
 public:
  // g_bus_get_sync returns the connection the whole process shares, so a test can address what the
  // objects export on it. The fixtures declare their SessionBus first, which releases it after
  // their other members.
  SessionBus() : bus_(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {}
  GDBusConnection* get() const { return bus_.get(); }

 private:
  GObjectPtr<GDBusConnection> bus_;
};

constexpr const char* kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr const char* kUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";

// ---- the method table ----

constexpr const char* kTwoMethods = R"xml(<node>
  <interface name="org.example.Pair">
    <method name="Add"><arg type="i" direction="in"/><arg type="i" direction="in"/>
      <arg type="i" direction="out"/></method>
    <method name="Reset"/>
  </interface>
</node>)xml";

// The table has to match the interface exactly: an entry for each method, the tuple type of its
// arguments, and nothing more. Add takes two integers, so its entry must say (ii); each wrong
// table breaks one of these rules and names the full error text.
TEST(DbusObject, ExportRefusesATableThatDisagreesWithTheInterface) {
  SessionBus bus;
  // No call is made in this test, so this handler only fills the table's slots.
  auto answer = [](GVariant*, GDBusMethodInvocation* invocation) {
    g_dbus_method_invocation_return_value(invocation, nullptr);
  };
  struct Case {
    std::vector<DbusMethod> table;
    const char* refusal;  // empty: exported
  } cases[] = {
      {{{"Add", "(ii)", answer}, {"Reset", "()", answer}}, ""},
      {{{"Add", "(ii)", answer}}, "no answer to the method Reset"},
      {{{"Add", "(i)", answer}, {"Reset", "()", answer}}, "the method Add takes (ii), not (i)"},
      {{{"Add", "(ii)", answer}, {"Reset", "()", answer}, {"Clear", "()", answer}},
       "the method table names methods the XML has not"},
  };
  for (auto& c : cases) {
    auto exported = DbusObject::export_object(bus.get(), "/org/example/Pair", kTwoMethods, c.table);
    // A successful export is compared as empty text, so one check serves both outcomes.
    EXPECT_EQ(exported.ok() ? "" : exported.error(), c.refusal);
  }
}

// ---- the tray menu ----

class DbusMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The menu numbers its items from 1 in this order, under a root with id 0: open is 1,
    // background 2 and quit 3. The two true flags give background a checkmark that is set.
    auto exported =
        DbusMenu::export_menu(bus_.get(), "/MenuBar",
                              {{"open", "باز کردن", false, false},
                               {"background", "اجرا در پس‌زمینه", true, true},
                               {"quit", "خروج", false, false}},
                              [this](const std::string& item) { clicked_.push_back(item); });
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the cases can use menu_
    // without a check.
    ASSERT_TRUE(exported.ok()) << exported.error();
    menu_ = std::move(*exported);
  }
  Reply menu_call(const char* method, GVariant* parameters) {
    // This fixture asks for no well-known name, so the far end addresses the menu by the unique
    // name of the process's connection.
    return call(far_end_.connection(), g_dbus_connection_get_unique_name(bus_.get()), "/MenuBar",
                "com.canonical.dbusmenu", method, parameters);
  }

  SessionBus bus_;
  DbusPeer far_end_;
  std::vector<std::string> clicked_;
  // Declared last, so it is destroyed first, while the click list its handler writes to still
  // exists.
  std::unique_ptr<DbusMenu> menu_;
};

TEST_F(DbusMenuTest, LaysOutTheItemsAndReadsTheirProperties) {
  const char* all[] = {nullptr};
  // Starts at the root, id 0; depth -1 asks for the whole tree, and the empty name list for all
  // properties.
  Reply layout = menu_call("GetLayout", g_variant_new("(ii^as)", 0, -1, all));
  ASSERT_TRUE(layout.value) << layout.error;
  EXPECT_EQ(print(layout.value.get()),
            "(1, (0, {'children-display': <'submenu'>}, ["
            "<(1, {'label': <'باز کردن'>}, @av [])>, "
            "<(2, {'label': <'اجرا در پس\\u200cزمینه'>, 'toggle-type': <'checkmark'>, "
            "'toggle-state': <1>}, @av [])>, "
            "<(3, {'label': <'خروج'>}, @av [])>]))");

  // Only the properties asked for, and only items that exist.
  const char* toggle[] = {"toggle-state", nullptr};
  // Item 1 exists but has no mark, so it comes back with an empty dictionary; 99 does not exist
  // and is left out of the reply.
  Reply group =
      menu_call("GetGroupProperties",
                g_variant_new("(@ai^as)",
                              g_variant_new_fixed_array(G_VARIANT_TYPE_INT32,
                                                        std::array<gint32, 3>{1, 2, 99}.data(), 3,
                                                        sizeof(gint32)),
                              toggle));
  ASSERT_TRUE(group.value) << group.error;
  EXPECT_EQ(print(group.value.get()), "([(1, {}), (2, {'toggle-state': <1>})],)");

  Reply label = menu_call("GetProperty", g_variant_new("(is)", 3, "label"));
  ASSERT_TRUE(label.value) << label.error;
  EXPECT_EQ(print(label.value.get()), "(<'خروج'>,)");

  // The text direction belongs to the interface and not to an item, so it is read through the
  // standard Properties interface.
  Reply direction = call(far_end_.connection(), g_dbus_connection_get_unique_name(bus_.get()),
                         "/MenuBar", "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "com.canonical.dbusmenu", "TextDirection"));
  ASSERT_TRUE(direction.value) << direction.error;
  EXPECT_EQ(print(direction.value.get()), "(<'rtl'>,)");
}

TEST_F(DbusMenuTest, ClicksReachTheHandlerOthersDoNot) {
  // Another kind of event is answered like a click, but must leave clicked_ as it is.
  EXPECT_TRUE(
      menu_call("Event", g_variant_new("(isvu)", 1, "hovered", g_variant_new_int32(0), 0u)).value);
  EXPECT_TRUE(
      menu_call("Event", g_variant_new("(isvu)", 1, "clicked", g_variant_new_int32(0), 0u)).value);
  // One unknown id does not spoil the group: the click on 3 is still handed on, and 42 is reported
  // back. A single Event with an unknown id is refused with an error instead.
  GVariantBuilder events;
  g_variant_builder_init(&events, G_VARIANT_TYPE("a(isvu)"));
  g_variant_builder_add(&events, "(isvu)", 3, "clicked", g_variant_new_int32(0), 0u);
  g_variant_builder_add(&events, "(isvu)", 42, "clicked", g_variant_new_int32(0), 0u);
  Reply group = menu_call("EventGroup", g_variant_new("(a(isvu))", &events));
  ASSERT_TRUE(group.value) << group.error;
  EXPECT_EQ(print(group.value.get()), "([42],)");  // the ids it has not
  EXPECT_EQ(clicked_, (std::vector<std::string>{"open", "quit"}));
}

TEST_F(DbusMenuTest, RefusesWhatItCannotAnswer) {
  const char* all[] = {nullptr};
  // The parameters are floating GVariants that the call consumes, so each case can be sent only
  // once.
  struct Case {
    const char* method;
    GVariant* parameters;
    const char* error;
  } cases[] = {
      {"GetLayout", g_variant_new("(ii^as)", 9, -1, all), kInvalidArgs},
      {"GetProperty", g_variant_new("(is)", 1, "icon-name"), kInvalidArgs},
      {"Event", g_variant_new("(isvu)", 9, "clicked", g_variant_new_int32(0), 0u), kInvalidArgs},
      {"Event", g_variant_new("(is)", 1, "clicked"), kInvalidArgs},  // a wrong signature
      {"GetLayout", g_variant_new("(s)", "0"), kInvalidArgs},
      {"Rebuild", nullptr, kUnknownMethod},
  };
  for (const Case& c : cases) {
    Reply reply = menu_call(c.method, c.parameters);
    EXPECT_FALSE(reply.value) << c.method;
    EXPECT_EQ(reply.error, c.error) << c.method;
  }
  // The badly typed click named item 1, which exists, so this shows that a refused call does not
  // reach the handler.
  EXPECT_TRUE(clicked_.empty());
}

TEST_F(DbusMenuTest, TellsOfAMarkOnlyWhenItChanges) {
  std::vector<std::string> seen;
  // The null sender accepts the signal from any connection; path, interface and member do the
  // filtering.
  guint subscription = g_dbus_connection_signal_subscribe(
      far_end_.connection(), nullptr, "com.canonical.dbusmenu", "ItemsPropertiesUpdated",
      "/MenuBar", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
         gpointer data) {
        static_cast<std::vector<std::string>*>(data)->push_back(print(parameters));
      },
      &seen, nullptr);
  // Subscribed from this thread: the signals arrive on this loop. The match rule is in place
  // once a call behind it has been answered.
  ASSERT_TRUE(call(far_end_.connection(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                   "org.freedesktop.DBus", "GetId", nullptr)
                  .value);

  menu_->set_checked("background", true);   // already so
  menu_->set_checked("open", true);         // no mark to set
  menu_->set_checked("background", false);  // a change
  menu_->set_checked("background", true);   // and back
  // Signals from one connection arrive in the order sent. A needless one from the first two calls
  // would therefore stand at the front of `seen` and fail the comparison, although the wait stops
  // at two.
  EXPECT_TRUE(turn_until([&] { return seen.size() >= 2; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"([(2, {'toggle-state': <0>})], [])",
                                            "([(2, {'toggle-state': <1>})], [])"}));
  // The callback writes to the local `seen`, so the subscription must end before the test returns.
  g_dbus_connection_signal_unsubscribe(far_end_.connection(), subscription);
}

// ---- the tray icon ----

class StatusNotifierItemTest : public ::testing::Test {
 protected:
  StatusNotifierItemTest() {
    config_.identifier = "org.quellon.Test";
    config_.product_name = "Quellon Test";
    icon_.assign(config::kIconRgbaBytes, '\0');
    // The first pixel's bytes spell their own channels, so the order in which they come out can be
    // read as text. The other pixels stay zero.
    icon_[0] = 'R', icon_[1] = 'G', icon_[2] = 'B', icon_[3] = 'A';
    config_.default_icon_rgba = icon_;
  }
  // Called by each case and not by SetUp, because the order matters: some cases need a watcher or
  // a rival for the name before the item exists, another needs the item first.
  void make_item() {
    auto made = StatusNotifierItem::make(
        config_, {{"open", "باز کردن", false, false}},
        {.menu_event = [](const std::string&) {},
         .icon_event = [this](platform::TrayIconEvent e) { events_.push_back(e); },
         .host_gone = [this] { ++hosts_gone_; }});
    ASSERT_TRUE(made.ok()) << made.error();
    item_ = std::move(*made);
  }
  static std::string bus_name() {
    // With process id 4321 this is org.kde.StatusNotifierItem-4321-1. The item lives in the test's
    // own process, so getpid gives the right number.
    return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
  }
  Reply item_call(const char* interface, const char* method, GVariant* parameters) {
    return call(far_end_.connection(), bus_name().c_str(), "/StatusNotifierItem", interface, method,
                parameters);
  }
  // Until the item's connection has had the answers to what it asked before.
  void settle() {
    // The bus answers GetId after the requests it got earlier on this connection. An answer may
    // lead the item to ask something more, which only a later round can cover, hence several
    // rounds.
    for (int i = 0; i < 3; ++i)
      call(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
           "GetId", nullptr);
  }

  SessionBus bus_;
  config::BuildConfig config_;
  std::string icon_;
  DbusPeer far_end_;
  std::vector<platform::TrayIconEvent> events_;
  int hosts_gone_ = 0;
  // Declared last, so it is destroyed before events_ and hosts_gone_, which its callbacks change.
  std::unique_ptr<platform::TrayIcon> item_;
};

TEST_F(StatusNotifierItemTest, OwnsItsNameRegistersAndAnswersTheHost) {
  support::StatusNotifierWatcher watcher(/*host_registered=*/true);
  ASSERT_TRUE(watcher.owns_name());
  make_item();
  EXPECT_TRUE(turn_until([&] { return item_->host_present(); }));
  // Comparing the whole list also shows that the item registered just once, and by its well-known
  // name.
  EXPECT_EQ(watcher.registered(), std::vector<std::string>{bus_name()});

  Reply properties = item_call("org.freedesktop.DBus.Properties", "GetAll",
                               g_variant_new("(s)", "org.kde.StatusNotifierItem"));
  ASSERT_TRUE(properties.value) << properties.error;
  GVariantPtr all(g_variant_get_child_value(properties.value.get(), 0));
  // The lookup unwraps the variant, so the texts below have no <...>. A missing property gives
  // "(none)", which fails the comparison readably instead of printing a null.
  auto property = [&](const char* name) {
    GVariantPtr value(g_variant_lookup_value(all.get(), name, nullptr));
    return value ? print(value.get()) : "(none)";
  };
  EXPECT_EQ(property("Id"), "'org.quellon.Test'");
  EXPECT_EQ(property("Menu"), "'/MenuBar'");
  EXPECT_EQ(property("ToolTip"), "('org.quellon.Test', [], 'Quellon Test', '')");
  // The icon in ARGB: the RGBA pixel's alpha first.
  GVariantPtr pixmaps(g_variant_lookup_value(all.get(), "IconPixmap", nullptr));
  ASSERT_TRUE(pixmaps && g_variant_n_children(pixmaps.get()) == 1);
  gint32 width = 0, height = 0;
  GVariant* bytes = nullptr;
  // @ay returns a new reference, which `pixels` takes over. The data pointer read below points
  // into that value, so `pixels` has to outlive it.
  g_variant_get_child(pixmaps.get(), 0, "(ii@ay)", &width, &height, &bytes);
  GVariantPtr pixels(bytes);
  gsize size = 0;
  const auto* data =
      static_cast<const char*>(g_variant_get_fixed_array(pixels.get(), &size, sizeof(char)));
  EXPECT_EQ(width, config::kIconSize);
  EXPECT_EQ(height, config::kIconSize);
  ASSERT_EQ(size, config::kIconRgbaBytes);
  EXPECT_EQ(std::string(data, 4), "ARGB");

  // The first three calls each give one icon event. Scroll is answered without one, and the last
  // two are refused: one for its argument type, one because the interface has no such method.
  struct Case {
    const char* method;
    GVariant* parameters;
    const char* error;  // empty: answered
  } cases[] = {
      {"Activate", g_variant_new("(ii)", 0, 0), ""},
      {"SecondaryActivate", g_variant_new("(ii)", 0, 0), ""},
      {"ContextMenu", g_variant_new("(ii)", 0, 0), ""},
      {"Scroll", g_variant_new("(is)", 1, "vertical"), ""},  // means nothing here
      {"Activate", g_variant_new("(s)", "0"), kInvalidArgs},
      {"ProvideXdgActivationToken", g_variant_new("(s)", "t"), kUnknownMethod},
  };
  for (const Case& c : cases) {
    Reply reply = item_call("org.kde.StatusNotifierItem", c.method, c.parameters);
    EXPECT_EQ(reply.error, c.error) << c.method;
  }
  // The full list in call order, so an event from Scroll or from a refused call would show up
  // here.
  EXPECT_EQ(events_,
            (std::vector{platform::TrayIconEvent::LeftClick, platform::TrayIconEvent::MiddleClick,
                         platform::TrayIconEvent::RightClick}));
}

TEST_F(StatusNotifierItemTest, FollowsTheWatcherAndItsHostComingAndGoing) {
  make_item();
  settle();
  EXPECT_FALSE(item_->host_present());

  auto watcher = std::make_unique<support::StatusNotifierWatcher>(/*host_registered=*/false);
  EXPECT_TRUE(turn_until([&] { return !watcher->registered().empty(); }));
  settle();
  // Registration alone is not enough: the item counts as shown only when the watcher has a host.
  EXPECT_FALSE(item_->host_present());

  watcher->register_host();
  EXPECT_TRUE(turn_until([&] { return item_->host_present(); }));
  watcher->unregister_host();
  EXPECT_TRUE(turn_until([&] { return !item_->host_present(); }));
  // Only the change from present to absent is counted. The time before the first host, when
  // nothing was shown, added nothing.
  EXPECT_EQ(hosts_gone_, 1);

  // A new watcher whose host is there: registered again, and shown.
  watcher.reset();
  // The old watcher has been reset first, since a plain assignment would build the new one while
  // the old still owned the name.
  watcher = std::make_unique<support::StatusNotifierWatcher>(/*host_registered=*/true);
  EXPECT_TRUE(turn_until([&] { return item_->host_present(); }));
  EXPECT_EQ(watcher->registered(), std::vector<std::string>{bus_name()});
  watcher.reset();
  EXPECT_TRUE(turn_until([&] { return !item_->host_present(); }));
  // The first watcher left after its host had gone, so its end added nothing. The second left with
  // its host still registered, which makes two.
  EXPECT_EQ(hosts_gone_, 2);
}

TEST_F(StatusNotifierItemTest, WithoutItsNameItIsNeverRegistered) {
  // Takes the item's name before the item is made. The watcher below has a host, so the missing
  // name is what keeps the item from registering.
  DbusPeer squatter([](DbusPeer& peer) { ASSERT_TRUE(peer.own_name(bus_name().c_str())); });
  support::StatusNotifierWatcher watcher(/*host_registered=*/true);
  make_item();
  // There is no event to wait for when nothing should happen, so the item is given its round trips
  // before the checks.
  settle();
  EXPECT_TRUE(watcher.registered().empty());
  EXPECT_FALSE(item_->host_present());
}

// ---- the application's own object ----

TEST(ApplicationBus, AnswersEachCallThenHandsItOn) {
  std::vector<std::string> heard;
  // Each handler writes one line of text: "open" with the URIs, "activate" with the token or "-"
  // for none, and "quit".
  ApplicationBus bus(
      "org.quellon.Test-1",
      [&](const std::vector<std::string>& uris) {
        std::string each = "open";
        for (const auto& uri : uris) each += " " + uri;
        heard.push_back(each);
      },
      [&](std::optional<std::string> token) { heard.push_back("activate " + token.value_or("-")); },
      [&] { heard.push_back("quit"); });
  DbusPeer far_end;
  auto app_call = [&](const char* method, GVariant* parameters) {
    // The object path comes from the name: dots become slashes, and the dash, which a path may not
    // contain, becomes an underscore.
    return call(far_end.connection(), "org.quellon.Test-1", "/org/quellon/Test_1",
                "org.freedesktop.Application", method, parameters);
  };
  // The name is the application's once the object answers by it.
  ASSERT_TRUE(turn_until(
      [&] { return app_call("Activate", g_variant_new_parsed("(@a{sv} {},)")).error.empty(); }));
  // Each attempt above that got through was an Activate call and may have been heard, so the list
  // is emptied before the cases.
  heard.clear();

  struct Case {
    const char* method;
    // An empty dictionary or array has no type of its own in this text, hence prefixes such as
    // @a{sv}.
    const char* parameters;  // GVariant text
    const char* error;       // empty: answered
    const char* heard;       // empty: nothing
  } cases[] = {
      {"Activate", "({'activation-token': <'wl-1'>},)", "", "activate wl-1"},
      {"Activate", "({'desktop-startup-id': <'x11-2'>},)", "", "activate x11-2"},
      {"Activate", "({'activation-token': <''>},)", "", "activate -"},
      {"Open", "(['file:///tmp/a.docx', 'https://office.example/d/1'], @a{sv} {})", "",
       "open file:///tmp/a.docx https://office.example/d/1"},
      {"ActivateAction", "('quit', @av [], @a{sv} {})", "", "quit"},
      {"ActivateAction", "('new-window', @av [], @a{sv} {})", "", ""},
      {"Open", "(['file:///tmp/a.docx'],)", kInvalidArgs, ""},
      {"Quit", "()", kUnknownMethod, ""},
  };
  for (const Case& c : cases) {
    heard.clear();
    // The text is parsed as a format string, so a case must not contain a % sign, as an escaped
    // URI would.
    Reply reply = app_call(c.method, g_variant_new_parsed(c.parameters));
    EXPECT_EQ(reply.error, c.error) << c.method << c.parameters;
    // The exact list is compared: a call that is refused, or an action that is not known, must
    // leave it empty, and an accepted one must be heard once. An empty activation token counts as
    // none.
    EXPECT_EQ(heard, c.heard[0] ? std::vector<std::string>{c.heard} : std::vector<std::string>{})
        << c.method << c.parameters;
  }
}

// ---- the file manager ----

constexpr const char* kFileManagerXml = R"xml(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="uris" direction="in"/>
      <arg type="s" name="startup_id" direction="in"/>
    </method>
  </interface>
</node>)xml";

// A file manager that shows what it is asked to, or fails every call.
class FileManager {
 public:
  explicit FileManager(bool fails)
      : fails_(fails), peer_([this](DbusPeer& peer) {
          static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
          peer.export_object("/org/freedesktop/FileManager1", kFileManagerXml, vtable, this);
          peer.own_name("org.freedesktop.FileManager1");
        }) {}
  std::vector<std::string> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char*,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FileManager*>(data);
    // The D-Bus error stands for a file manager that is present but cannot help. fails_ never
    // changes, so it is read without the lock.
    if (self->fails_) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                 "cannot show it");
      return;
    }
    GVariantIter* uris = nullptr;
    // "as" allocates an iterator, freed below, while the null skips the startup id.
    g_variant_get(parameters, "(as&s)", &uris, nullptr);
    const char* uri = nullptr;
    {
      // The URIs are borrowed from the message and copied here, before the reply, so shown() has
      // them once the caller has its answer.
      std::lock_guard lock(self->mutex_);
      while (g_variant_iter_next(uris, "&s", &uri)) self->shown_.emplace_back(uri);
    }
    g_variant_iter_free(uris);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  const bool fails_;
  std::mutex mutex_;
  std::vector<std::string> shown_;
  DbusPeer peer_;  // last: serves until the rest is gone
};

// Records what it is asked to open and says it opened it.
class RecordingLauncher : public platform::UrlLauncher {
 public:
  // `done` runs before open returns, so the code that calls it must be ready for an immediate
  // answer.
  void open(const std::string& url, Done done) override {
    opened.push_back(url);
    done(Ok{});
  }
  std::vector<std::string> opened;
};

TEST(FileManager, ShowsTheFileWhereAFileManagerAnswersElseOpensItsFolder) {
  enum class Peer { Answers, Fails, None };
  struct Case {
    Peer peer;
    std::vector<std::string> shown, opened;
  } cases[] = {
      {Peer::Answers, {"file:///tmp/two%20words/report.docx"}, {}},
      {Peer::Fails, {}, {"file:///tmp/two%20words"}},
      {Peer::None, {}, {"file:///tmp/two%20words"}},
  };
  for (const Case& c : cases) {
    // Lives for one turn of the loop, so the last case does not find the file manager of an
    // earlier one.
    std::optional<FileManager> manager;
    if (c.peer != Peer::None) manager.emplace(c.peer == Peer::Fails);
    RecordingLauncher launcher;
    std::optional<Status<>> done;
    show_in_file_manager("/tmp/two words/report.docx", launcher,
                         [&](Status<> outcome) { done = outcome; });
    ASSERT_TRUE(turn_until([&] { return done.has_value(); }));
    // Falling back to the folder counts as success too; the caller is not told which way was
    // taken.
    EXPECT_TRUE(done->ok());
    EXPECT_EQ(manager ? manager->shown() : std::vector<std::string>{}, c.shown);
    EXPECT_EQ(launcher.opened, c.opened);
  }
}

// ---- notifications ----

class DbusNotificationCenterTest : public ::testing::Test {
 protected:
  DbusNotificationCenterTest() {
    // Puts an activation into one line: the action, the posted "n" and the token if there is one,
    // as in "tap 2 wl-7".
    center_.set_activation_listener([this](const platform::NotificationActivation& activation) {
      std::string heard = activation.action_id;
      if (activation.data) heard += " " + activation.data->at("n").dump();
      if (activation.activation_token) heard += " " + *activation.activation_token;
      heard_.push_back(heard);
    });
  }
  // The server's id for a new notification whose extra entry "n" is `n`.
  uint32_t post(int n) {
    // The result comes through a callback on this loop. A failure is recorded and gives 0, an id
    // the test server does not hand out, as its ids start at 41.
    std::optional<Result<uint32_t>> posted;
    center_.post({"عنوان", "a < b & c", {{"n", n}}, {{"reply", "پاسخ"}}},
                 [&](Result<uint32_t> id) { posted = std::move(id); });
    EXPECT_TRUE(turn_until([&] { return posted.has_value(); }));
    EXPECT_TRUE(posted && posted->ok()) << (posted ? posted->error() : "not posted");
    return posted && posted->ok() ? **posted : 0;
  }

  SessionBus bus_;
  DbusNotificationCenter center_{"Quellon Test", "org.quellon.Test"};
  std::vector<std::string> heard_;
};

TEST_F(DbusNotificationCenterTest, PostsWhatTheServerCanShow) {
  NotificationServer server({.body_markup = true, .answers = true});
  post(1);
  auto notify = server.wait_for_call(0);
  ASSERT_TRUE(notify);
  EXPECT_EQ(notify->summary, "عنوان");
  // The markup characters are escaped because the server advertises body-markup; unescaped, "<"
  // would begin a tag.
  EXPECT_EQ(notify->body, "a &lt; b &amp; c");  // this server reads markup
  // A flat list of id and label pairs. "default", with an empty label, is the click on the
  // notification itself and comes before the offered actions.
  EXPECT_EQ(notify->actions, (std::vector<std::string>{"default", "", "reply", "پاسخ"}));
  EXPECT_EQ(notify->hints["desktop-entry"], "org.quellon.Test");
}

TEST_F(DbusNotificationCenterTest, HandsOnOnlyTheAnswersToWhatItPosted) {
  NotificationServer server;
  // Has a connection of its own but not the notification name, so its signals differ from the
  // server's only in their sender.
  DbusPeer stranger;  // sends as a server would, without being it
  struct Case {
    const char* name;
    std::function<void(uint32_t id)> answer;
    const char* heard;  // empty: nothing
  } cases[] = {
      {"a click", [&](uint32_t id) { server.action_invoked(id, "default"); }, "tap 1"},
      {"a click with a token",
       [&](uint32_t id) {
         server.activation_token(id, "wl-7");
         server.action_invoked(id, "default");
       },
       "tap 2 wl-7"},
      {"an offered action", [&](uint32_t id) { server.action_invoked(id, "reply"); }, "reply 3"},
      {"an action not offered", [&](uint32_t id) { server.action_invoked(id, "delete"); }, ""},
      {"a close, then a click",
       [&](uint32_t id) {
         // After the close the id is no longer known, so the click that follows must be dropped.
         // The case with two clicks likewise expects only the first to count.
         server.closed(id, 2);
         server.action_invoked(id, "default");
       },
       ""},
      {"a second click",
       [&](uint32_t id) {
         server.action_invoked(id, "default");
         server.action_invoked(id, "default");
       },
       "tap 6"},
      {"a click from another peer",
       [&](uint32_t id) {
         support::emit_notification_signal(stranger.connection(), "ActionInvoked",
                                           g_variant_new("(us)", id, "default"));
       },
       ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    heard_.clear();
    // Each case posts its own notification with the next number, so the first case hears 1 and the
    // sixth hears 6. A late answer from an earlier case would carry the wrong number.
    c.answer(post(++n));
    // A click on a notification of its own comes after the case's answers and tells they are in.
    const std::string marker = "tap " + std::to_string(100 + n);
    // The server's signals arrive in the order sent, so once the marker is heard, an unwanted
    // answer to its earlier signals would already stand before it. That makes the cases that
    // expect nothing testable.
    server.action_invoked(post(100 + n), "default");
    EXPECT_TRUE(turn_until([&] { return !heard_.empty() && heard_.back() == marker; }));
    std::vector<std::string> expected;
    if (c.heard[0]) expected.emplace_back(c.heard);
    expected.push_back(marker);
    EXPECT_EQ(heard_, expected) << c.name;
  }
}

TEST_F(DbusNotificationCenterTest, WithoutAServerThePostFailsWithTheBusText) {
  std::optional<Result<uint32_t>> posted;
  // No peer owns the notification name on this private bus, so the call has nobody to answer it;
  // the callback must still run.
  center_.post({"عنوان", "متن", {}}, [&](Result<uint32_t> id) { posted = std::move(id); });
  ASSERT_TRUE(turn_until([&] { return posted.has_value(); }));
  ASSERT_FALSE(posted->ok());
  // Looks only for the service's name, since the rest of the sentence is the bus's own wording.
  EXPECT_NE(posted->error().find("org.freedesktop.Notifications"), std::string::npos)
      << posted->error();
}

}  // namespace
}  // namespace quellon::backend
