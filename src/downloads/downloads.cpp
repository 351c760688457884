/*
 * Takes a download from its reserved file to the notification about it, and answers clicks on that
 * notification. start reserves a file and hands out a Target, whose complete, fail or cancel
 * settles that file. Success goes through finished, which stores the path under a new id, while a
 * failure goes straight to post. handle_activation later reads the id from the click and acts only
 * on a path found in finished_.
 */
#include "downloads/downloads.h"

#include "common/log.h"
#include "downloads/download_file.h"
#include "downloads/notices.h"
#include "url/percent_encode.h"

namespace quellon::downloads {
namespace fs = std::filesystem;

std::string file_url(const fs::path& path) {
  std::string url = "file://";
  for (const auto& part : path.relative_path()) {
    url += '/';
    url::append_percent_encoded(url, part.native(), url::EncodeSet::Component);
  }
  return url;
}

// One running download. It keeps a reference to its Downloads, which must outlive every Target
// that start hands out.
class Downloads::Target final : public platform::DownloadTarget {
 public:
  Target(Downloads& owner, DownloadFile file) : owner_(owner), file_(std::move(file)) {}

  const fs::path& partial_path() const override { return file_.partial_path(); }

  void complete() override {
    if (auto moved = file_.commit(); !moved.ok()) {
      log::warning(QUELLON_LOG_DOMAIN,
                   "a download could not be moved into place: " + moved.error());
      file_.discard();
      return owner_.post(failed_notice(name(), platform::DownloadError::Disk));
    }
    owner_.finished(file_.path());
  }

  void fail(platform::DownloadError error) override {
    file_.discard();
    owner_.post(failed_notice(name(), error));
  }

  void cancel() override { file_.discard(); }

 private:
  std::string name() const { return file_.path().filename().string(); }

  Downloads& owner_;
  DownloadFile file_;
};

Downloads::Downloads(Folder folder, platform::NotificationCenter& notifications,
                     platform::UrlLauncher& launcher, ShowInFolder show_in_folder)
    : folder_(std::move(folder)),
      notifications_(notifications),
      launcher_(launcher),
      show_in_folder_(std::move(show_in_folder)) {}

Result<std::unique_ptr<platform::DownloadTarget>> Downloads::start(std::string_view suggested) {
  auto folder = folder_();
  // A folder failure becomes a failed file result, so the one check below covers both a missing
  // folder and a failed reserve.
  auto file = folder.ok() ? DownloadFile::reserve(*folder, suggested)
                          : Result<DownloadFile>(folder.failure());
  if (!file.ok()) {
    log::warning(QUELLON_LOG_DOMAIN, "a download has no place: " + file.error());
    post(unplaced_notice(suggested));
    return file.failure();
  }
  return std::unique_ptr<platform::DownloadTarget>(
      std::make_unique<Target>(*this, std::move(*file)));
}

void Downloads::finished(const fs::path& file) {
  const uint64_t id = next_id_++;
  // Stored before the notification goes out, so that its id can be looked up as soon as a click
  // arrives.
  finished_[id] = file;
  post(finished_notice(file.filename().string(), id));
}

void Downloads::post(const platform::Notification& notification) {
  // The callback captures nothing, so it can run without relying on this object.
  notifications_.post(notification, [](const Result<uint32_t>& posted) {
    if (!posted.ok())
      log::warning(QUELLON_LOG_DOMAIN, "a download notification was not shown: " + posted.error());
  });
}

bool Downloads::handle_activation(const platform::NotificationActivation& activation) {
  if (!activation.data) return false;
  auto entry = activation.data->find(std::string(kDownloadEntry));
  if (entry == activation.data->end()) return false;
  // The entry marks the activation as a download's, so a value of the wrong type or an unknown id
  // opens nothing but still returns true.
  if (!entry->second.is_number_unsigned()) return true;
  auto file = finished_.find(entry->second.get<uint64_t>());
  if (file == finished_.end()) return true;

  auto report = [](const Status<>& opened) {
    if (!opened.ok())
      log::warning(QUELLON_LOG_DOMAIN, "a downloaded file was not opened: " + opened.error());
  };
  if (activation.action_id == "tap")
    launcher_.open(file_url(file->second), report);
  else if (activation.action_id == kShowInFolderAction)
    show_in_folder_(file->second, report);
  return true;
}

}  // namespace quellon::downloads
