/*
 * Builds the notifications that Downloads posts, with the texts the user reads. The body starts
 * with the file name, and both kinds of failure add a sentence on a second line.
 */
#include "downloads/notices.h"

namespace quellon::downloads {
namespace {

constexpr std::string_view kFinishedTitle = "دانلود کامل شد";
constexpr std::string_view kFailedTitle = "دانلود ناموفق بود";
constexpr std::string_view kShowInFolderLabel = "نمایش در پوشه";

// Other, and a value outside the listed cases, leaves the switch and gets the general sentence at
// the end.
std::string_view reason_text(platform::DownloadError error) {
  switch (error) {
    case platform::DownloadError::Network:
      return "ارتباط با سرور پیش از پایان دانلود قطع شد.";
    case platform::DownloadError::Disk:
      return "نوشتن فایل در پوشهٔ دانلودها ممکن نشد.";
    case platform::DownloadError::Other:
      break;
  }
  return "دانلود به پایان نرسید.";
}

}  // namespace

// The id must stay an unsigned JSON number, because Downloads::handle_activation opens nothing for
// another type.
platform::Notification finished_notice(std::string_view file_name, uint64_t download) {
  return {.title = std::string(kFinishedTitle),
          .body = std::string(file_name),
          .extra = {{std::string(kDownloadEntry), Json(download)}},
          .actions = {{std::string(kShowInFolderAction), std::string(kShowInFolderLabel)}}};
}

platform::Notification failed_notice(std::string_view file_name, platform::DownloadError error) {
  return {.title = std::string(kFailedTitle),
          .body = std::string(file_name) + "\n" + std::string(reason_text(error)),
          .extra = {}};
}

// Has its own sentence instead of a DownloadError, since the download failed before there was a
// Target to report one.
platform::Notification unplaced_notice(std::string_view suggested_name) {
  return {.title = std::string(kFailedTitle),
          .body = std::string(suggested_name) + "\n" +
                  "جایی برای ذخیرهٔ فایل در پوشهٔ دانلودها پیدا نشد.",
          .extra = {}};
}

}  // namespace quellon::downloads
