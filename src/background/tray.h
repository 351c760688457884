#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "background/settings_store.h"
#include "common/result.h"
#include "platform/app.h"
#include "platform/tray_icon.h"

namespace quellon::background {

struct TrayItem {
  std::string_view id;
  bool check_item;
  std::string_view label;
};

// The menu in its order. Two labels hold a zero-width non-joiner inside their second word.
inline constexpr std::array<TrayItem, 4> kTrayItems = {{
    {"open", false, "باز کردن Quellon Office"},
    {"check-update", false, "بررسی به\u200Cروزرسانی"},
    {"background", true, "اجرای پس\u200Cزمینه"},
    {"quit", false, "خروج کامل"},
}};

// The tray icon and what its menu and clicks do. The check mark shows the background flag as the
// tray last stored it; changes made by the page are not pushed to it.
class Tray {
 public:
  using IconFactory = std::function<Result<std::unique_ptr<platform::TrayIcon>>(
      std::vector<platform::TrayMenuItem> items, platform::TrayHandlers handlers)>;

  // Reads the flag once for the initial mark, then creates the icon; its failure is the result.
  static Result<std::unique_ptr<Tray>> make(platform::App& app, const SettingsStore& settings,
                                            const IconFactory& make_icon);

  // Whether a status-area host shows the icon now, so that a hidden window can be found again.
  bool icon_shown() const { return icon_->host_present(); }

  void on_menu_event(std::string_view item_id);
  void on_icon_event(platform::TrayIconEvent event);
  // A main window hidden into the tray is minimised, so that the desktop still shows it.
  void on_host_gone();

 private:
  Tray(platform::App& app, const SettingsStore& settings) : app_(app), settings_(settings) {}
  void toggle_background();

  platform::App& app_;
  const SettingsStore& settings_;
  std::unique_ptr<platform::TrayIcon> icon_;
};

}  // namespace quellon::background
