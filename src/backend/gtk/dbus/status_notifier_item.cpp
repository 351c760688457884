/*
 * Puts an icon with a menu in the desktop's status area through the StatusNotifierItem protocol.
 * Creation exports the menu and the item, then asks for a bus name; once that is acquired, the
 * item follows the watcher, registers with each one that appears and asks whether a host is there
 * to show icons. Watcher, signal and query results meet in one flag, whose change from present to
 * absent is reported to the application. Clicks come back as method calls, answered before they
 * are reported. The bus callbacks hold raw pointers to the item, so its destructor has to end
 * them.
 */
#include "backend/gtk/dbus/status_notifier_item.h"

#include <unistd.h>

#include "common/log.h"

namespace quellon::backend {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
// Used both to export the menu and as the value of the Menu property, through which a host finds
// it; the two must agree.
constexpr const char* kMenuPath = "/MenuBar";
// Serves as the bus name and as the interface name of the watcher.
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

// The methods here must match the table in export_item by name and argument types, or the export
// fails. Each property needs a value of its declared type from item_property.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu">
      <arg type="i" name="x" direction="in"/>
      <arg type="i" name="y" direction="in"/>
    </method>
    <method name="Activate">
      <arg type="i" name="x" direction="in"/>
      <arg type="i" name="y" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg type="i" name="x" direction="in"/>
      <arg type="i" name="y" direction="in"/>
    </method>
    <method name="Scroll">
      <arg type="i" name="delta" direction="in"/>
      <arg type="s" name="orientation" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg type="s" name="status"/>
    </signal>
  </interface>
</node>)xml";

// The protocol wants ARGB32 in network byte order; the build's icon is RGBA. An empty icon gives
// an empty list: no image.
GVariantPtr icon_pixmap(std::string_view rgba) {
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  // Data of any other size is treated as no image, which also keeps the loop's reads of four bytes
  // at a time within the data.
  if (rgba.size() == config::kIconRgbaBytes) {
    std::string argb(rgba.size(), '\0');
    // Moves alpha from last to first in each pixel: the bytes 11 22 33 44 become 44 11 22 33.
    // Working on single bytes gives network order whatever the machine's own byte order.
    for (size_t i = 0; i < rgba.size(); i += 4) {
      argb[i] = rgba[i + 3];
      argb[i + 1] = rgba[i];
      argb[i + 2] = rgba[i + 1];
      argb[i + 3] = rgba[i + 2];
    }
    // Copies the bytes, so argb may go out of scope. The "@ay" below takes over the floating
    // array.
    GVariant* bytes =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), sizeof(char));
    g_variant_builder_add(&pixmaps, "(ii@ay)", config::kIconSize, config::kIconSize, bytes);
  }
  // Sinks the floating reference, since the value is kept for the item's lifetime and handed out
  // on each read.
  return sink(g_variant_builder_end(&pixmaps));
}

// An array without children has nothing to take its type from, so the element type is given.
GVariant* empty_pixmaps() {
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

}  // namespace

// Takes over the reference that g_bus_get_sync returned. The process id keeps the bus name apart
// from other processes' items: process 4242 asks for "org.kde.StatusNotifierItem-4242-1".
StatusNotifierItem::StatusNotifierItem(GDBusConnection* connection,
                                       const config::BuildConfig& config,
                                       platform::TrayHandlers handlers)
    : connection_(connection),
      id_(config.identifier),
      title_(config.product_name),
      bus_name_("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1"),
      icon_pixmap_(icon_pixmap(config.default_icon_rgba)),
      handlers_(std::move(handlers)),
      host_query_(g_cancellable_new()) {}

// A failure in the menu or item export returns early, and the destructor then undoes just the
// steps already taken. Not getting the bus name is no failure here: that is reported later,
// through on_name_lost.
Result<std::unique_ptr<platform::TrayIcon>> StatusNotifierItem::make(
    const config::BuildConfig& config, std::vector<platform::TrayMenuItem> items,
    platform::TrayHandlers handlers) {
  GErrorSlot error;
  GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out());
  if (!connection) return fail("cannot reach the session bus: " + error.message());
  std::unique_ptr<StatusNotifierItem> item(
      new StatusNotifierItem(connection, config, std::move(handlers)));

  // The handlers have been moved into the item by now, so the menu's handler is read from there.
  auto menu =
      DbusMenu::export_menu(connection, kMenuPath, std::move(items), item->handlers_.menu_event);
  if (!menu.ok()) return menu.failure();
  item->menu_ = std::move(*menu);
  QUELLON_TRY(item->export_item());
  // The watcher is looked for once the name is ours: a host reaches the item by it.
  item->name_owner_ = g_bus_own_name_on_connection(
      connection, item->bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_name_acquired,
      on_name_lost, item.get(), nullptr);
  return std::unique_ptr<platform::TrayIcon>(std::move(item));
}

// The table and the property reader both capture this item; object_ belongs to it and is reset in
// its destructor, so neither outlives it.
Status<> StatusNotifierItem::export_item() {
  auto exported = DbusObject::export_object(
      connection_.get(), kItemPath, kIntrospection,
      dbus_methods(this,
                   {
                       {"ContextMenu", "(ii)", &StatusNotifierItem::context_menu},
                       {"Activate", "(ii)", &StatusNotifierItem::activate},
                       {"SecondaryActivate", "(ii)", &StatusNotifierItem::secondary_activate},
                       {"Scroll", "(is)", &StatusNotifierItem::scroll},
                   }),
      [this](std::string_view property) { return item_property(property); });
  if (!exported.ok()) return fail("cannot export the tray icon: " + exported.error());
  object_ = std::move(*exported);
  return Ok{};
}

StatusNotifierItem::~StatusNotifierItem() {
  // The callback of a pending Get still runs after the item is freed. Cancelling gives it an error
  // that makes it return before it uses its pointer to the item.
  g_cancellable_cancel(host_query_.get());
  host_signals_.reset();
  // The ids are 0 when the name was never acquired or creation stopped early, and then there is
  // nothing to end.
  if (watch_) g_bus_unwatch_name(watch_);
  object_.reset();
  menu_.reset();
  if (name_owner_) g_bus_unown_name(name_owner_);
  // Replies already queued (a menu click that ends the process) still reach the host.
  g_dbus_connection_flush_sync(connection_.get(), nullptr, nullptr);
}

void StatusNotifierItem::set_checked(std::string_view item_id, bool checked) {
  menu_->set_checked(item_id, checked);
}

void StatusNotifierItem::on_name_acquired(GDBusConnection* connection, const char*, gpointer data) {
  auto* self = static_cast<StatusNotifierItem*>(data);
  // A watch that is already running means the set-up below is done; a second one would leave the
  // first without an id to end it by.
  if (self->watch_) return;
  // A host registering or leaving is announced by the watcher; the answer to Get tells the rest.
  self->host_signals_ = std::make_unique<DbusSubscription>(
      connection, kWatcherName, kWatcherName, "/StatusNotifierWatcher",
      std::vector<DbusSignal>{
          {"StatusNotifierHostRegistered", "()",
           [self](const char*, GVariant*) { self->set_host_present(true); }},
          // Another host may still be there.
          {"StatusNotifierHostUnregistered", "()",
           [self](const char*, GVariant*) { self->read_host_registered(); }},
      });
  // Reports the watcher that is there now, and every later one.
  self->watch_ =
      g_bus_watch_name_on_connection(connection, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                     on_watcher_appeared, on_watcher_vanished, self, nullptr);
}

// Also when the name was never had. The shell runs on; close then minimises, as without a host.
void StatusNotifierItem::on_name_lost(GDBusConnection*, const char* name, gpointer data) {
  auto* self = static_cast<StatusNotifierItem*>(data);
  log::warning(QUELLON_LOG_DOMAIN, std::string("tray: the bus name ") + name +
                                       " is not ours; no status area will show the icon");
  // Undoes what on_name_acquired set up. Setting watch_ back to 0 lets a later acquisition start
  // again, and clearing the owner stops further queries.
  self->host_signals_.reset();
  if (self->watch_) g_bus_unwatch_name(self->watch_);
  self->watch_ = 0;
  self->watcher_owner_.clear();
  self->set_host_present(false);
}

// Calls go to the owner's unique name, so they reach this very watcher and not a successor, which
// gets a registration of its own when it appears. The owner is stored first because
// read_host_registered does nothing without it.
void StatusNotifierItem::on_watcher_appeared(GDBusConnection* connection, const char*,
                                             const char* owner, gpointer data) {
  auto* self = static_cast<StatusNotifierItem*>(data);
  log::debug(QUELLON_LOG_DOMAIN, [&] {
    return std::string("tray: registering with the StatusNotifierWatcher ") + owner;
  });
  self->watcher_owner_ = owner;
  // A host that cannot take the item leaves it unshown; the shell runs on either way.
  g_dbus_connection_call(connection, owner, "/StatusNotifierWatcher", kWatcherName,
                         "RegisterStatusNotifierItem",
                         g_variant_new("(s)", self->bus_name_.c_str()), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  self->read_host_registered();
}

// GDBus also calls this when the watch starts and nobody owns the name; set_host_present then
// reports nothing unless a host was known.
void StatusNotifierItem::on_watcher_vanished(GDBusConnection*, const char*, gpointer data) {
  auto* self = static_cast<StatusNotifierItem*>(data);
  self->watcher_owner_.clear();
  self->set_host_present(false);
}

// Asks the watcher without waiting for it; until it answers, the last known state holds. A
// watcher that cannot tell counts as one without a host.
void StatusNotifierItem::read_host_registered() {
  if (watcher_owner_.empty()) return;
  // A reply of another type than "(v)" arrives as an error, and so counts as no host.
  g_dbus_connection_call(
      connection_.get(), watcher_owner_.c_str(), "/StatusNotifierWatcher",
      "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, -1, host_query_.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        GErrorSlot error;
        GVariantPtr reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
        // Cancelled: the item is gone.
        if (error.cancelled()) return;
        bool registered = false;
        if (reply) {
          // The answer is wrapped twice: child 0 of the tuple is a variant, and the boolean is
          // inside that. The inner type is checked because a variant may hold anything, and
          // g_variant_get_boolean accepts only a boolean.
          GVariantPtr value(g_variant_get_child_value(reply.get(), 0));
          GVariantPtr inner(g_variant_get_variant(value.get()));
          registered = g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_BOOLEAN) &&
                       g_variant_get_boolean(inner.get());
        }
        static_cast<StatusNotifierItem*>(data)->set_host_present(registered);
      },
      this);
}

// Reports only the step from present to absent. Going from false to false, as when a watcher
// vanishes that had no host, stays silent, and a host that appears is merely recorded. The flag is
// stored before the handler runs, so the handler comes last.
void StatusNotifierItem::set_host_present(bool present) {
  const bool gone = host_present_ && !present;
  host_present_ = present;
  if (gone && handlers_.host_gone) handlers_.host_gone();
}

// The click position in the arguments is not used; the same holds for the other clicks.
void StatusNotifierItem::activate(GVariant*, GDBusMethodInvocation* invocation) {
  answer_then_report(invocation, platform::TrayIconEvent::LeftClick);
}

void StatusNotifierItem::secondary_activate(GVariant*, GDBusMethodInvocation* invocation) {
  answer_then_report(invocation, platform::TrayIconEvent::MiddleClick);
}

// The host opens the exported menu itself.
void StatusNotifierItem::context_menu(GVariant*, GDBusMethodInvocation* invocation) {
  answer_then_report(invocation, platform::TrayIconEvent::RightClick);
}

// Scrolling over the icon means nothing here.
void StatusNotifierItem::scroll(GVariant*, GDBusMethodInvocation* invocation) {
  // The call still needs its answer; a null value stands for an empty tuple.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Answers first because the handler may end the item or the process. The reply is queued by then,
// and the destructor's flush sends it out.
void StatusNotifierItem::answer_then_report(GDBusMethodInvocation* invocation,
                                            platform::TrayIconEvent event) {
  g_dbus_method_invocation_return_value(invocation, nullptr);
  handlers_.icon_event(event);
}

// Returns a floating value or a new reference, which the caller takes over. Null for an unknown
// name becomes a D-Bus error in DbusObject::on_get_property.
GVariant* StatusNotifierItem::item_property(std::string_view name) const {
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(id_.c_str());
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "Title") return g_variant_new_string(title_.c_str());
  // The installed icon theme's icon of the application id, sharp at any scale; hosts that do not
  // find it there show the pixmap.
  if (name == "IconName") return g_variant_new_string(id_.c_str());
  // Declared in the XML but without content here; an empty string answers the read where null
  // would make it an error.
  if (name == "IconThemePath" || name == "OverlayIconName" || name == "AttentionIconName" ||
      name == "AttentionMovieName")
    return g_variant_new_string("");
  if (name == "WindowId") return g_variant_new_int32(0);
  // A reference of its own for the caller, so that icon_pixmap_ keeps the item's for the next
  // read.
  if (name == "IconPixmap") return g_variant_ref(icon_pixmap_.get());
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return empty_pixmaps();
  // In order: icon name, icon images (none), title and an empty description.
  if (name == "ToolTip")
    return g_variant_new("(s@a(iiay)ss)", id_.c_str(), empty_pixmaps(), title_.c_str(), "");
  // False tells the host that the item has an action besides its menu, so a left click should
  // arrive as Activate.
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (name == "Menu") return g_variant_new_object_path(kMenuPath);
  return nullptr;
}

}  // namespace quellon::backend
