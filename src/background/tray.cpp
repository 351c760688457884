/*
 * Builds the tray icon from kTrayItems and turns menu choices, clicks and the loss of the host
 * into actions on the app. The handlers assert that they run on the main thread before they act.
 * The background flag comes from the settings file, both at creation and on a toggle.
 */
#include "background/tray.h"

#include "common/main_thread.h"
#include "config/build_config.h"
#include "contract/event_names.h"
#include "platform/reveal.h"

namespace quellon::background {

Result<std::unique_ptr<Tray>> Tray::make(platform::App& app, const SettingsStore& settings,
                                         const IconFactory& make_icon) {
  std::vector<platform::TrayMenuItem> items;
  for (const TrayItem& item : kTrayItems) {
    // The && reads the settings file only for a check item; other items start unmarked.
    items.push_back({std::string(item.id), std::string(item.label), item.check_item,
                     item.check_item && settings.read_background_enabled()});
  }
  std::unique_ptr<Tray> tray(new Tray(app, settings));
  Tray* self = tray.get();  // the icon's handlers die with the icon, which the tray owns
  tray->icon_ = QUELLON_TRY_VALUE(
      make_icon(std::move(items),
                {
                    .menu_event = [self](const std::string& id) { self->on_menu_event(id); },
                    .icon_event = [self](platform::TrayIconEvent e) { self->on_icon_event(e); },
                    .host_gone = [self] { self->on_host_gone(); },
                }));
  // Returning moves the pointer, not the Tray, so the self captured by the handlers stays valid.
  return tray;
}

void Tray::on_menu_event(std::string_view item_id) {
  assert_main_thread("the tray's menu");
  if (item_id == "open") {
    platform::reveal_main_window(app_);
  } else if (item_id == "check-update") {
    (void)app_.events().emit(contract::kTrayCheckUpdateEvent, nullptr);
    platform::reveal_main_window(app_);
  } else if (item_id == "background") {
    toggle_background();
  } else if (item_id == "quit") {
    app_.quit(0);
  }
}

void Tray::toggle_background() {
  // The file decides, not the mark: if the mark shows on but the page has stored false, this
  // writes true and the mark stays on.
  bool stored = settings_.read_background_enabled();
  // A failed write leaves the file and the mark as they were; nobody is told.
  if (auto written = settings_.write_background_enabled(!stored); written.ok())
    icon_->set_checked("background", *written);
}

void Tray::on_icon_event(platform::TrayIconEvent event) {
  assert_main_thread("the tray icon");
  if (event == platform::TrayIconEvent::LeftClick) platform::reveal_main_window(app_);
}

void Tray::on_host_gone() {
  assert_main_thread("the tray's host");
  auto window = app_.window(config::kMainWindowLabel);
  if (!window) return;
  // Only a window known to be hidden is minimised; a failed query leaves it alone.
  if (auto visible = window->is_visible(); visible.ok() && !*visible) (void)window->minimize();
}

}  // namespace quellon::background
