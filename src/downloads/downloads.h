#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/downloads.h"
#include "platform/notification_center.h"
#include "platform/url_launcher.h"

namespace quellon::downloads {

// The file: URL of an absolute path, every byte that could be read as syntax percent-encoded.
std::string file_url(const std::filesystem::path& path);

// Where downloads go and what the user learns of them. A download is placed by DownloadFile in
// the folder; its completion is announced with a notification whose click opens the finished
// file and whose button shows it in its folder, its failure with one that says why. Only files
// this object finished are ever opened. Main thread.
class Downloads {
 public:
  using Folder = std::function<Result<std::filesystem::path>()>;
  // Shows a file selected in the desktop's file manager.
  using ShowInFolder =
      std::function<void(const std::filesystem::path& file, platform::UrlLauncher::Done done)>;

  Downloads(Folder folder, platform::NotificationCenter& notifications,
            platform::UrlLauncher& launcher, ShowInFolder show_in_folder);

  Result<std::unique_ptr<platform::DownloadTarget>> start(std::string_view suggested_name);

  // A response to one of the download notifications: true when it was one (handled or stale).
  bool handle_activation(const platform::NotificationActivation& activation);

 private:
  class Target;
  void finished(const std::filesystem::path& file);
  void post(const platform::Notification& notification);

  Folder folder_;
  platform::NotificationCenter& notifications_;
  platform::UrlLauncher& launcher_;
  ShowInFolder show_in_folder_;
  uint64_t next_id_ = 1;
  std::map<uint64_t, std::filesystem::path> finished_;
};

}  // namespace quellon::downloads
