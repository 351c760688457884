/*
 * Turns a click on a notification into an event for the page. The link is read from the
 * notification's extra data, checked, and emitted only once the main window has been revealed; a
 * step that fails ends the handling silently.
 */
#include "notifications/activation.h"

#include "contract/event_names.h"
#include "notifications/link_rule.h"
#include "notifications/show_notification.h"
#include "platform/reveal.h"

namespace quellon::notifications {

void handle_activation(const platform::NotificationActivation& activation,
                       std::string_view office_host, platform::App& app) {
  if (activation.action_id != "tap" || !activation.data || activation.data->empty()) return;
  auto entry = activation.data->find(std::string(kLinkEntry));
  // A non-string entry is dropped here, since get<std::string> would throw on it.
  if (entry == activation.data->end() || !entry->second.is_string()) return;
  auto link = in_app_link(entry->second.get<std::string>(), office_host);
  if (!link) return;

  if (!platform::reveal_main_window(app, activation.activation_token)) return;
  (void)app.events().emit(contract::kNotificationLinkEvent, *link);
}

platform::NotificationCenter::ActivationListener activation_listener(std::string office_host,
                                                                     platform::App& app) {
  // The listener owns its copy of the host but refers to app, which must outlive it.
  return [office_host = std::move(office_host), &app](const platform::NotificationActivation& a) {
    handle_activation(a, office_host, app);
  };
}

}  // namespace quellon::notifications
