/*
 * Serves a fixed, flat list of tray items to the desktop's menu host and turns the host's click
 * events into calls of the click handler. Queries are answered from items_ through layout() and
 * properties(), which build the reply's values, while events pass through click(). The list keeps
 * its size and order for the menu's whole life, so a numeric id stays valid; only a check mark
 * changes, through set_checked, which also signals the host. Ids from the bus are checked with
 * known() before they are used as an index.
 */
#include "backend/gtk/dbus/dbus_menu.h"

#include <utility>

namespace quellon::backend {
namespace {

constexpr const char* kInterface = "com.canonical.dbusmenu";
constexpr guint32 kRevision = 1;  // the items never change, only their properties

// Every method declared here has an entry in export_menu, whose type string joins the input
// arguments: GetLayout's "i", "i" and "as" give "(iias)". Of the signals, only
// ItemsPropertiesUpdated is sent; LayoutUpdated has no occasion, as the layout is fixed.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
  </interface>
</node>)xml";

// A null or empty list asks for every property. Otherwise the name must be in the list: with
// ["label"], "toggle-state" is left out.
bool wanted_property(GVariant* wanted, const char* name) {
  if (!wanted || g_variant_n_children(wanted) == 0) return true;
  GVariantIter iter;
  const char* each = nullptr;
  g_variant_iter_init(&iter, wanted);
  while (g_variant_iter_next(&iter, "&s", &each))
    if (g_strcmp0(each, name) == 0) return true;
  return false;
}

void return_unknown_item(GDBusMethodInvocation* invocation) {
  g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                "no menu item has this id");
}

}  // namespace

// Takes its own reference to the connection, because set_checked emits signals on it long after
// the export.
DbusMenu::DbusMenu(GDBusConnection* connection, std::string path,
                   std::vector<platform::TrayMenuItem> items, ClickHandler on_click)
    : connection_(add_ref(connection)),
      path_(std::move(path)),
      items_(std::move(items)),
      on_click_(std::move(on_click)) {}

// The menu is created first because the method table keeps a raw pointer to it; being on the heap,
// it stays at the same address when the unique_ptr is handed to the caller. If the export fails,
// the menu is destroyed here and the caller gets only the error.
Result<std::unique_ptr<DbusMenu>> DbusMenu::export_menu(GDBusConnection* connection,
                                                        const char* object_path,
                                                        std::vector<platform::TrayMenuItem> items,
                                                        ClickHandler on_click) {
  std::unique_ptr<DbusMenu> menu(
      new DbusMenu(connection, object_path, std::move(items), std::move(on_click)));
  DbusMenu* self = menu.get();
  auto exported = DbusObject::export_object(
      connection, object_path, kIntrospection,
      dbus_methods(self,
                   {
                       {"GetLayout", "(iias)", &DbusMenu::get_layout},
                       {"GetGroupProperties", "(aias)", &DbusMenu::get_group_properties},
                       {"GetProperty", "(is)", &DbusMenu::get_property},
                       {"Event", "(isvu)", &DbusMenu::event},
                       {"EventGroup", "(a(isvu))", &DbusMenu::event_group},
                       {"AboutToShow", "(i)", &DbusMenu::about_to_show},
                       {"AboutToShowGroup", "(ai)", &DbusMenu::about_to_show_group},
                   }),
      menu_property);
  if (!exported.ok()) return fail("cannot export the tray menu: " + exported.error());
  menu->object_ = std::move(*exported);
  return menu;
}

// object_ is declared last and so destroyed first, while the items and the handler that its
// methods use still exist.
DbusMenu::~DbusMenu() = default;

// The id must be known, since items_ is indexed unchecked. Returns a floating value, which the
// caller has to sink or put into another variant. A ticked check item gives its label, a
// toggle-type of "checkmark" and a toggle-state of 1; a plain item gives the label alone.
GVariant* DbusMenu::properties(int id, GVariant* wanted) const {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  auto add = [&](const char* name, GVariant* value) {
    if (wanted_property(wanted, name))
      g_variant_builder_add(&builder, "{sv}", name, value);
    else
      sink(value);
  };
  if (id == 0) {
    add("children-display", g_variant_new_string("submenu"));
  } else {
    const platform::TrayMenuItem& item = items_[id - 1];
    add("label", g_variant_new_string(item.label.c_str()));
    if (item.check_item) {
      add("toggle-type", g_variant_new_string("checkmark"));
      add("toggle-state", g_variant_new_int32(item.checked ? 1 : 0));
    }
  }
  return g_variant_builder_end(&builder);
}

// Only the root has children, and only a depth of 0 hides them; a negative depth means no limit.
// With three items, layout(0, -1, ...) calls itself for ids 1 to 3 with depth -2, and each of
// those stops there because its id is not 0. layout(0, 0, ...) gives the root with an empty child
// list.
GVariant* DbusMenu::layout(int id, int depth, GVariant* wanted) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  if (id == 0 && depth != 0) {
    for (int child = 1; child <= static_cast<int>(items_.size()); ++child)
      g_variant_builder_add(&children, "v", layout(child, depth - 1, wanted));
  }
  return g_variant_new("(i@a{sv}av)", id, properties(id, wanted), &children);
}

// Events other than "clicked", and any event on the root, are accepted and ignored. Id 2 reports
// the string id of items_[1]. A click does not move a check mark: that waits for set_checked.
bool DbusMenu::click(int id, const char* event) {
  if (!known(id)) return false;
  if (id != 0 && g_strcmp0(event, "clicked") == 0) on_click_(items_[id - 1].id);
  return true;
}

// The loop does not stop at the first match, so items sharing an id are all updated, each with its
// own signal. Plain items and marks that already have the wanted state are passed over.
void DbusMenu::set_checked(std::string_view item_id, bool checked) {
  for (size_t i = 0; i < items_.size(); ++i) {
    platform::TrayMenuItem& item = items_[i];
    if (item.id != item_id || !item.check_item || item.checked == checked) continue;
    // Stored before the signal goes out, so a host that asks again on hearing it reads the new
    // state.
    item.checked = checked;
    // The item at index 2 has id 3, as 0 is the root.
    int id = static_cast<int>(i) + 1;
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    // Only the property that changed is sent. The list of removed properties stays empty: the null
    // in the signal's arguments stands for an empty array.
    g_variant_builder_add(&changed, "{sv}", "toggle-state", g_variant_new_int32(checked ? 1 : 0));
    GVariantBuilder updated;
    g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
    g_variant_builder_add(&updated, "(ia{sv})", id, &changed);
    (void)g_dbus_connection_emit_signal(
        connection_.get(), nullptr, path_.c_str(), kInterface, "ItemsPropertiesUpdated",
        g_variant_new("(a(ia{sv})a(ias))", &updated, nullptr), nullptr);
  }
}

void DbusMenu::get_layout(GVariant* parameters, GDBusMethodInvocation* invocation) {
  gint32 parent = 0, depth = 0;
  GVariant* wanted_out = nullptr;
  // The "@as" hands over a new reference, which the smart pointer below releases on every return.
  g_variant_get(parameters, "(ii@as)", &parent, &depth, &wanted_out);
  GVariantPtr wanted(wanted_out);
  if (!known(parent)) return return_unknown_item(invocation);
  g_dbus_method_invocation_return_value(
      invocation, g_variant_new("(u@(ia{sv}av))", kRevision, layout(parent, depth, wanted.get())));
}

// An empty id list asks for the root and all items. Unknown ids are left out of the reply rather
// than failing the call: with three items, [2, 9] returns only item 2, while [] returns 0, 1, 2
// and 3.
void DbusMenu::get_group_properties(GVariant* parameters, GDBusMethodInvocation* invocation) {
  GVariant* ids_out = nullptr;
  GVariant* wanted_out = nullptr;
  g_variant_get(parameters, "(@ai@as)", &ids_out, &wanted_out);
  GVariantPtr ids(ids_out);
  GVariantPtr wanted(wanted_out);
  GVariantBuilder result;
  g_variant_builder_init(&result, G_VARIANT_TYPE("a(ia{sv})"));
  auto add = [&](int id) {
    if (known(id)) g_variant_builder_add(&result, "(i@a{sv})", id, properties(id, wanted.get()));
  };
  if (g_variant_n_children(ids.get()) == 0) {
    for (int id = 0; id <= static_cast<int>(items_.size()); ++id) add(id);
  } else {
    gsize count = 0;
    // Points into the data of ids, so it is valid only while ids is held.
    const auto* list =
        static_cast<const gint32*>(g_variant_get_fixed_array(ids.get(), &count, sizeof(gint32)));
    for (gsize i = 0; i < count; ++i) add(list[i]);
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &result));
}

// Builds the item's full property set and looks the name up in it. An unknown id and a property
// the item lacks, such as "toggle-state" on a plain item, end in the same error.
void DbusMenu::get_property(GVariant* parameters, GDBusMethodInvocation* invocation) {
  gint32 id = 0;
  const char* name = nullptr;
  g_variant_get(parameters, "(i&s)", &id, &name);
  GVariantPtr value;
  if (known(id)) {
    GVariantPtr all = sink(properties(id, nullptr));
    value.reset(g_variant_lookup_value(all.get(), name, nullptr));
  }
  if (!value) {
    g_dbus_method_invocation_return_error_literal(
        invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no such menu item property");
    return;
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value.get()));
}

void DbusMenu::event(GVariant* parameters, GDBusMethodInvocation* invocation) {
  gint32 id = 0;
  const char* event = nullptr;
  // The nulls skip the event's data and timestamp, which have no influence on a click.
  g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
  if (!known(id)) return return_unknown_item(invocation);
  std::string name = event;
  // Answer first: the item may end the process.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  click(id, name.c_str());
}

// Works in two passes so that the reply, too, goes out before any click runs. Unknown ids go into
// the reply and do not hold up the others: in a menu of three, events for 1, 9 and 2 answer [9]
// and then handle 1 and 2 in that order.
void DbusMenu::event_group(GVariant* parameters, GDBusMethodInvocation* invocation) {
  GVariantIter* iter = nullptr;
  g_variant_get(parameters, "(a(isvu))", &iter);
  GVariantIterPtr events(iter);
  // Holds copies of the event names, as the iterator only lends them.
  std::vector<std::pair<int, std::string>> pending;
  GVariantBuilder errors;
  g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
  gint32 id = 0;
  const char* event = nullptr;
  while (g_variant_iter_next(events.get(), "(i&svu)", &id, &event, nullptr, nullptr)) {
    if (known(id))
      pending.emplace_back(id, event);
    else
      g_variant_builder_add(&errors, "i", id);
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
  for (const auto& [each, name] : pending) click(each, name.c_str());
}

// The items never change, so a host never needs to fetch them again before showing the menu.
void DbusMenu::about_to_show(GVariant*, GDBusMethodInvocation* invocation) {
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
}

void DbusMenu::about_to_show_group(GVariant*, GDBusMethodInvocation* invocation) {
  // Two empty arrays, whatever ids were asked about: no item needs an update and none is reported
  // as unknown.
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(aiai)", nullptr, nullptr));
}

// Covers the four properties declared in the introspection XML; another name gives null.
GVariant* DbusMenu::menu_property(std::string_view property) {
  if (property == "Version") return g_variant_new_uint32(3);
  // The labels are Persian whatever the desktop's language.
  if (property == "TextDirection") return g_variant_new_string("rtl");
  if (property == "Status") return g_variant_new_string("normal");
  if (property == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  return nullptr;
}

}  // namespace quellon::backend
