/*
 * Carries a notification request from JSON to the notification center in three steps: decode,
 * prepare, post. Only a decoding failure is returned; every later outcome goes through `done`.
 */
#include "notifications/show_notification.h"

#include "common/main_thread.h"
#include "notifications/notification_request.h"
#include "notifications/prepare_notification.h"

namespace quellon::notifications {

Status<> show_native_notification(const Json& request, std::string_view office_host,
                                  platform::NotificationCenter& center,
                                  std::function<void(Result<Json, contract::CommandError>)> done) {
  auto decoded = QUELLON_TRY_VALUE(decode_notification_request(request));
  auto prepared = prepare_notification(decoded, office_host);
  if (!prepared.ok()) {
    done(fail(prepared.error()));
    // Ok although the notification was refused: `done` has reported it, and a returned failure
    // would report it twice.
    return Ok{};
  }

  platform::Notification notification{
      .title = std::move(prepared->title),
      .body = std::move(prepared->body),
      .extra = {{std::string(kLinkEntry), prepared->link},
                {std::string(kNotificationIdEntry), prepared->notification_id}},
  };
  assert_main_thread("posting a notification");
  // `done` moves into the callback, so from here on only the callback can report. The Ok below
  // means that posting was requested, not that it succeeded.
  center.post(notification, [done = std::move(done)](const Result<uint32_t>& posted) {
    if (!posted.ok())
      return done(fail(contract::CommandError::notification_failed(posted.error())));
    done(Json(nullptr));
  });
  return Ok{};
}

}  // namespace quellon::notifications
