#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quellon::platform {

struct TrayMenuItem {
  std::string id;
  std::string label;
  bool check_item = false;
  bool checked = false;
};

// What the desktop reports of the icon itself; the menu is the desktop's to open.
enum class TrayIconEvent { LeftClick, MiddleClick, RightClick };

struct TrayHandlers {
  std::function<void(const std::string& item_id)> menu_event;
  std::function<void(TrayIconEvent)> icon_event;
  // Called when the desktop's host that shows the icon goes away (host_present turns false).
  std::function<void()> host_gone;
};

// A status-area icon with its menu, present until destroyed. Main thread only.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual void set_checked(std::string_view item_id, bool checked) = 0;
  // Whether the desktop has a host that shows status-area icons now (stock GNOME has none).
  virtual bool host_present() const = 0;
};

}  // namespace quellon::platform
