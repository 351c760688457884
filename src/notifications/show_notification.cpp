#include "notifications/show_notification.h"

#include "notifications/notification_request.h"
#include "notifications/prepare_notification.h"

namespace quellon::notifications {

Result<Result<Json, commands::CommandError>> show_native_notification(
    const Json& request, std::string_view office_host, platform::NotificationCenter& center) {
  using CommandResult = Result<Json, commands::CommandError>;
  auto decoded = decode_notification_request(request);
  if (!decoded.ok()) return fail(decoded.error());
  auto prepared = prepare_notification(*decoded, office_host);
  if (!prepared.ok()) return CommandResult(fail(prepared.error()));

  platform::Notification notification{
      .title = std::move(prepared->title),
      .body = std::move(prepared->body),
      .extra = {{std::string(kLinkEntry), prepared->link},
                {std::string(kNotificationIdEntry), prepared->notification_id}},
  };
  auto posted = center.post(notification);
  if (!posted.ok())
    return CommandResult(fail(commands::CommandError::notification_failed(posted.error())));
  return CommandResult(Json(nullptr));
}

}  // namespace quellon::notifications
