/*
 * Turns a decoded request into the values to post. Emptiness is judged on the normalized texts, so
 * a title of nothing but spaces is refused.
 */
#include "notifications/prepare_notification.h"

#include "notifications/link_rule.h"
#include "notifications/notification_id.h"
#include "notifications/text.h"

namespace quellon::notifications {

Result<PreparedNotification, contract::CommandError> prepare_notification(
    const NativeNotificationRequest& request, std::string_view office_host) {
  PreparedNotification prepared{
      .id = notification_id(request.notification_id),
      .title = normalize_text(request.title, kTitleMaxScalars),
      .body = normalize_text(request.body, kBodyMaxScalars),
      .link = std::string(kDefaultLink),
      .notification_id = request.notification_id,
  };
  if (request.link) {
    if (auto link = in_app_link(*request.link, office_host)) prepared.link = std::move(*link);
  }
  // The id is trimmed for this test only: the prepared text id keeps its white space, and the
  // numeric id was hashed from the untrimmed text.
  if (prepared.title.empty() || prepared.body.empty() ||
      trim_white_space(request.notification_id).empty())
    return fail(contract::CommandError::invalid_notification());
  return prepared;
}

}  // namespace quellon::notifications
