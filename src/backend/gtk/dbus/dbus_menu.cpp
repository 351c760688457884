#include "backend/gtk/dbus/dbus_menu.h"

#include <gtk/gtk.h>

namespace quellon::backend {
namespace {

constexpr const char* kInterface = "com.canonical.dbusmenu";
constexpr guint32 kRevision = 1;  // the items never change, only their properties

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

DbusMenu::DbusMenu(GDBusConnection* connection, std::string path,
                   std::vector<platform::TrayMenuItem> items, ClickHandler on_click)
    : connection_(add_ref(connection)),
      path_(std::move(path)),
      items_(std::move(items)),
      on_click_(std::move(on_click)) {}

Result<std::unique_ptr<DbusMenu>> DbusMenu::export_menu(GDBusConnection* connection,
                                                        const char* object_path,
                                                        std::vector<platform::TrayMenuItem> items,
                                                        ClickHandler on_click) {
  std::unique_ptr<DbusMenu> menu(
      new DbusMenu(connection, object_path, std::move(items), std::move(on_click)));
  static const GDBusInterfaceVTable vtable = {on_method_call, on_get_property, nullptr, {}};
  auto exported =
      DbusObject::export_object(connection, object_path, kIntrospection, &vtable, menu.get());
  if (!exported.ok()) return fail("cannot export the tray menu: " + exported.error());
  menu->object_ = std::move(*exported);
  return menu;
}

DbusMenu::~DbusMenu() = default;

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

GVariant* DbusMenu::layout(int id, int depth, GVariant* wanted) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  if (id == 0 && depth != 0) {
    for (int child = 1; child <= static_cast<int>(items_.size()); ++child)
      g_variant_builder_add(&children, "v", layout(child, depth - 1, wanted));
  }
  return g_variant_new("(i@a{sv}av)", id, properties(id, wanted), &children);
}

bool DbusMenu::click(int id, const char* event) {
  if (!known(id)) return false;
  if (id != 0 && g_strcmp0(event, "clicked") == 0) on_click_(items_[id - 1].id);
  return true;
}

void DbusMenu::set_checked(std::string_view item_id, bool checked) {
  for (size_t i = 0; i < items_.size(); ++i) {
    platform::TrayMenuItem& item = items_[i];
    if (item.id != item_id || !item.check_item || item.checked == checked) continue;
    item.checked = checked;
    int id = static_cast<int>(i) + 1;
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&changed, "{sv}", "toggle-state", g_variant_new_int32(checked ? 1 : 0));
    GVariantBuilder updated;
    g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
    g_variant_builder_add(&updated, "(ia{sv})", id, &changed);
    (void)g_dbus_connection_emit_signal(
        connection_.get(), nullptr, path_.c_str(), kInterface, "ItemsPropertiesUpdated",
        g_variant_new("(a(ia{sv})a(ias))", &updated, nullptr), nullptr);
  }
}

void DbusMenu::on_method_call(GDBusConnection*, const char*, const char*, const char*,
                              const char* method, GVariant* parameters,
                              GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<DbusMenu*>(data);
  if (g_strcmp0(method, "GetLayout") == 0) {
    gint32 parent = 0, depth = 0;
    GVariant* wanted_out = nullptr;
    g_variant_get(parameters, "(ii@as)", &parent, &depth, &wanted_out);
    GVariantPtr wanted(wanted_out);
    if (self->known(parent)) {
      g_dbus_method_invocation_return_value(
          invocation,
          g_variant_new("(u@(ia{sv}av))", kRevision, self->layout(parent, depth, wanted.get())));
    } else {
      return_unknown_item(invocation);
    }
  } else if (g_strcmp0(method, "GetGroupProperties") == 0) {
    GVariant* ids_out = nullptr;
    GVariant* wanted_out = nullptr;
    g_variant_get(parameters, "(@ai@as)", &ids_out, &wanted_out);
    GVariantPtr ids(ids_out);
    GVariantPtr wanted(wanted_out);
    GVariantBuilder result;
    g_variant_builder_init(&result, G_VARIANT_TYPE("a(ia{sv})"));
    auto add = [&](int id) {
      if (self->known(id))
        g_variant_builder_add(&result, "(i@a{sv})", id, self->properties(id, wanted.get()));
    };
    if (g_variant_n_children(ids.get()) == 0) {
      for (int id = 0; id <= static_cast<int>(self->items_.size()); ++id) add(id);
    } else {
      gsize count = 0;
      const gint32* list =
          static_cast<const gint32*>(g_variant_get_fixed_array(ids.get(), &count, sizeof(gint32)));
      for (gsize i = 0; i < count; ++i) add(list[i]);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &result));
  } else if (g_strcmp0(method, "GetProperty") == 0) {
    gint32 id = 0;
    const char* name = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &name);
    GVariantPtr value;
    if (self->known(id)) {
      GVariantPtr all = sink(self->properties(id, nullptr));
      value.reset(g_variant_lookup_value(all.get(), name, nullptr));
    }
    if (value) {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value.get()));
    } else {
      g_dbus_method_invocation_return_error_literal(
          invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no such menu item property");
    }
  } else if (g_strcmp0(method, "Event") == 0) {
    gint32 id = 0;
    const char* event = nullptr;
    g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
    std::string name = event;
    if (!self->known(id)) return return_unknown_item(invocation);
    // Answer first: the item may end the process.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    self->click(id, name.c_str());
  } else if (g_strcmp0(method, "EventGroup") == 0) {
    GVariantIter* iter = nullptr;
    g_variant_get(parameters, "(a(isvu))", &iter);
    GVariantIterPtr events(iter);
    std::vector<std::pair<int, std::string>> pending;
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gint32 id = 0;
    const char* event = nullptr;
    while (g_variant_iter_next(events.get(), "(i&svu)", &id, &event, nullptr, nullptr)) {
      if (self->known(id))
        pending.emplace_back(id, event);
      else
        g_variant_builder_add(&errors, "i", id);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
    for (const auto& [each, name] : pending) self->click(each, name.c_str());
  } else if (g_strcmp0(method, "AboutToShow") == 0) {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (g_strcmp0(method, "AboutToShowGroup") == 0) {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(aiai)", nullptr, nullptr));
  } else {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "unknown method %s", method);
  }
}

GVariant* DbusMenu::on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                    const char* property, GError** error, gpointer) {
  if (g_strcmp0(property, "Version") == 0) return g_variant_new_uint32(3);
  // The labels are Persian whatever the desktop's language.
  if (g_strcmp0(property, "TextDirection") == 0) return g_variant_new_string("rtl");
  if (g_strcmp0(property, "Status") == 0) return g_variant_new_string("normal");
  if (g_strcmp0(property, "IconThemePath") == 0) return g_variant_new_strv(nullptr, 0);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "unknown property %s", property);
  return nullptr;
}

}  // namespace quellon::backend
