#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backend/gtk/dbus/dbus_object.h"
#include "backend/gtk/glib/glib_ptr.h"
#include "common/result.h"
#include "platform/tray_icon.h"

namespace quellon::backend {

// A flat menu exported as com.canonical.dbusmenu. Item i of the list has the numeric id i + 1;
// the root is 0. Method calls arrive on the main thread.
class DbusMenu {
 public:
  using ClickHandler = std::function<void(const std::string& item_id)>;

  static Result<std::unique_ptr<DbusMenu>> export_menu(GDBusConnection* connection,
                                                       const char* object_path,
                                                       std::vector<platform::TrayMenuItem> items,
                                                       ClickHandler on_click);
  ~DbusMenu();
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

  // Sends ItemsPropertiesUpdated when the mark actually changes.
  void set_checked(std::string_view item_id, bool checked);

 private:
  DbusMenu(GDBusConnection* connection, std::string path, std::vector<platform::TrayMenuItem> items,
           ClickHandler on_click);

  // The methods of com.canonical.dbusmenu.
  void get_layout(GVariant* parameters, GDBusMethodInvocation* invocation);
  void get_group_properties(GVariant* parameters, GDBusMethodInvocation* invocation);
  void get_property(GVariant* parameters, GDBusMethodInvocation* invocation);
  void event(GVariant* parameters, GDBusMethodInvocation* invocation);
  void event_group(GVariant* parameters, GDBusMethodInvocation* invocation);
  void about_to_show(GVariant* parameters, GDBusMethodInvocation* invocation);
  void about_to_show_group(GVariant* parameters, GDBusMethodInvocation* invocation);
  static GVariant* menu_property(std::string_view property);

  bool known(int id) const { return id >= 0 && id <= static_cast<int>(items_.size()); }
  GVariant* properties(int id, GVariant* wanted) const;  // a{sv}, filtered when wanted is non-empty
  GVariant* layout(int id, int depth, GVariant* wanted) const;
  bool click(int id, const char* event);  // false for an unknown id

  GObjectPtr<GDBusConnection> connection_;  // released after object_
  std::string path_;
  std::vector<platform::TrayMenuItem> items_;
  ClickHandler on_click_;
  std::unique_ptr<DbusObject> object_;
};

}  // namespace quellon::backend
