#include "downloads/download_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "common/posix.h"
#include "downloads/file_name.h"

namespace quellon::downloads {
namespace fs = std::filesystem;
namespace {

// Enough for every export a user makes of one name; past it the folder is not ours to fill.
constexpr unsigned kMaxAlternatives = 1000;

// Moves `from` to `to` unless `to` exists: EEXIST then, never a replaced file.
int move_without_replacing(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // File systems without the flag: a hard link fails on an existing name just as well.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

DownloadFile::DownloadFile(std::string name, fs::path path, fs::path partial, dev_t device,
                           ino_t inode)
    : name_(std::move(name)),
      path_(std::move(path)),
      partial_(std::move(partial)),
      device_(device),
      inode_(inode) {}

DownloadFile::DownloadFile(DownloadFile&& other) noexcept
    : name_(std::move(other.name_)),
      path_(std::move(other.path_)),
      partial_(std::move(other.partial_)),
      device_(other.device_),
      inode_(other.inode_),
      open_(other.open_) {
  other.open_ = false;
}

Result<DownloadFile> DownloadFile::reserve(const fs::path& folder, std::string_view suggested) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail(folder.string() + ": " + error.message());

  const std::string name = safe_file_name(suggested);
  for (unsigned n = 0; n < kMaxAlternatives; ++n) {
    const fs::path path = folder / numbered_file_name(name, n);
    UniqueFd claim(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!claim.valid()) {
      if (errno == EEXIST) continue;
      return fail(path.string() + ": " + os_error(errno));
    }
    struct stat st {};
    if (::fstat(claim.get(), &st) != 0) {
      const int fault = errno;
      ::unlink(path.c_str());
      return fail(path.string() + ": " + os_error(fault));
    }
    std::string partial_dir = (folder / ".quellon-download-XXXXXX").string();
    if (!::mkdtemp(partial_dir.data())) {
      const int fault = errno;
      ::unlink(path.c_str());
      return fail(folder.string() + ": " + os_error(fault));
    }
    // A short name: the engine writes beside it under the name with a suffix of its own.
    return DownloadFile(name, path, fs::path(partial_dir) / "partial", st.st_dev, st.st_ino);
  }
  return fail(folder.string() + ": no free name for " + name);
}

bool DownloadFile::still_claimed() const {
  struct stat st {};
  return ::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == device_ &&
         st.st_ino == inode_ && st.st_size == 0;
}

Status<> DownloadFile::commit() {
  if (!open_) return fail("the download is already closed");
  struct stat st {};
  if (::lstat(partial_.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return fail(partial_.string() + ": the downloaded file is missing");
  if (still_claimed()) ::unlink(path_.c_str());

  const fs::path folder = path_.parent_path();
  int fault = move_without_replacing(partial_, path_);
  for (unsigned n = 1; fault == EEXIST && n < kMaxAlternatives; ++n) {
    fs::path next = folder / numbered_file_name(name_, n);
    fault = move_without_replacing(partial_, next);
    if (fault == 0) path_ = std::move(next);
  }
  if (fault != 0) return fail(path_.string() + ": " + os_error(fault));
  open_ = false;
  ::rmdir(partial_.parent_path().c_str());
  return Ok{};
}

void DownloadFile::discard() {
  if (!open_) return;
  open_ = false;
  // The engine may have left files of its own beside the partial one.
  std::error_code ignored;
  fs::remove_all(partial_.parent_path(), ignored);
  if (still_claimed()) ::unlink(path_.c_str());
}

}  // namespace quellon::downloads
