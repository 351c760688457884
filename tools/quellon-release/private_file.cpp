/*
 * Writes a file under a temporary name beside the target, syncs it and renames it into place. If a
 * step up to the rename fails, the temporary file is removed and the target stays as it was.
 */
#include "private_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace quellon::release {
namespace {

std::string os_error(const std::filesystem::path& path) {
  return path.string() + ": " + std::strerror(errno);
}

// write may accept only part of the bytes or be interrupted by a signal, so the loop goes on with
// what remains.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace

Status<> write_new_file(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                        bool replace) {
  std::filesystem::path temporary = path;
  temporary += ".XXXXXX";
  std::string pattern = temporary.string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return fail(os_error(path));
  temporary = pattern;

  // The umask can only be read by setting it, so it is put back at once. fchmod ignores it, hence
  // the masking by hand: 0644 under umask 027 becomes 0640.
  const mode_t umask_bits = umask(0);
  umask(umask_bits);
  const bool written =
      fchmod(fd, mode & ~umask_bits) == 0 && write_all(fd, bytes) && fsync(fd) == 0;
  // close and unlink may change errno, so the value is saved for the message.
  const int write_error = errno;
  close(fd);
  if (!written) {
    unlink(temporary.c_str());
    errno = write_error;
    return fail(os_error(path));
  }

  // RENAME_NOREPLACE makes the check for an existing target and the rename one step, so a file
  // created in the meantime is not overwritten.
  const unsigned flags = replace ? 0 : RENAME_NOREPLACE;
  if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), flags) != 0) {
    const int rename_error = errno;
    unlink(temporary.c_str());
    if (rename_error == EEXIST) return fail(path.string() + " already exists");
    errno = rename_error;
    return fail(os_error(path));
  }
  return Ok{};
}

}  // namespace quellon::release
