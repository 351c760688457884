#include "notifications/activation.h"

#include "notifications/link_rule.h"
#include "notifications/show_notification.h"

namespace quellon::notifications {

void handle_activation(const platform::NotificationActivation& activation,
                       std::string_view office_host, platform::App& app) {
  if (activation.action_id != "tap" || !activation.data || activation.data->empty()) return;
  auto entry = activation.data->find(std::string(kLinkEntry));
  if (entry == activation.data->end() || !entry->second.is_string()) return;
  auto link = in_app_link(entry->second.get<std::string>(), office_host);
  if (!link) return;

  auto window = app.window("main");
  if (!window) return;
  (void)window->show();
  (void)window->focus();
  (void)app.events().emit("desktop-notification-link", *link);
}

platform::NotificationCenter::ActivationListener activation_listener(std::string office_host,
                                                                     platform::App& app) {
  return [office_host = std::move(office_host), &app](const platform::NotificationActivation& a) {
    handle_activation(a, office_host, app);
  };
}

}  // namespace quellon::notifications
