#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace quellon::downloads {

// One download's files in the download folder. The final name is claimed at once by creating it
// exclusively (it stays empty until the download completes); the bytes go to a private
// directory beside it and are moved into place only when complete. Nothing that was there
// before is ever opened, replaced or removed.
class DownloadFile {
 public:
  // The first free name among safe_file_name(suggested) and its numbered alternatives.
  static Result<DownloadFile> reserve(const std::filesystem::path& folder,
                                      std::string_view suggested);

  DownloadFile(DownloadFile&& other) noexcept;
  DownloadFile& operator=(DownloadFile&&) = delete;
  DownloadFile(const DownloadFile&) = delete;
  ~DownloadFile() { discard(); }

  const std::filesystem::path& path() const { return path_; }
  // Where the bytes go until complete; nothing is there yet.
  const std::filesystem::path& partial_path() const { return partial_; }

  // Moves the partial file into place. If the claimed name was taken from us meanwhile, the next
  // free name is used; path() tells which.
  Status<> commit();
  // Removes the partial file and the claim. Nothing after a commit.
  void discard();

 private:
  DownloadFile(std::string name, std::filesystem::path path, std::filesystem::path partial,
               dev_t device, ino_t inode);
  bool still_claimed() const;

  std::string name_;  // the safe name that the numbered alternatives are made of
  std::filesystem::path path_;
  std::filesystem::path partial_;
  dev_t device_ = 0;  // the claim's identity, so that only our own empty file is removed
  ino_t inode_ = 0;
  bool open_ = true;
};

}  // namespace quellon::downloads
