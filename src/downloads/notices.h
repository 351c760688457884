#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/downloads.h"
#include "platform/notification_center.h"

namespace quellon::downloads {

// The extra entry that ties a notification to a finished download of this run.
inline constexpr std::string_view kDownloadEntry = "download";
// The button that shows the finished file in its folder.
inline constexpr std::string_view kShowInFolderAction = "show-in-folder";

// "Download complete", naming the file; its click opens the file.
platform::Notification finished_notice(std::string_view file_name, uint64_t download);
// "Download failed", naming the file and the reason.
platform::Notification failed_notice(std::string_view file_name, platform::DownloadError error);
// The download could not even be placed (no folder, no free name).
platform::Notification unplaced_notice(std::string_view suggested_name);

}  // namespace quellon::downloads
