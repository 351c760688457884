#include "common/atomic_file.h"

#include "common/posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

namespace quellon {
Status<> ensure_directory(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail(ec.message());
  return Ok{};
}

Status<> write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  // A name of this process's own; O_EXCL refuses anything already there. Mode 0666 before the
  // umask, like any file the shell creates.
  static std::atomic<unsigned> counter{0};
  std::string temp = path.string() + ".tmp." + std::to_string(::getpid()) + "." +
                     std::to_string(counter.fetch_add(1));
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd.valid()) return fail(os_error(errno));

  if (auto written = write_all(fd.get(), bytes); !written.ok()) {
    fd.reset();
    ::unlink(temp.c_str());
    return written;
  }
  const int synced = ::fsync(fd.get()) == 0 ? 0 : errno;
  // Closed by hand: a delayed write's error shows only here.
  const int closed = ::close(fd.release()) == 0 ? 0 : errno;
  if (synced != 0 || closed != 0) {
    ::unlink(temp.c_str());
    return fail(os_error(synced != 0 ? synced : closed));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return fail(os_error(err));
  }
  return Ok{};
}

Result<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(os_error(errno));
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return fail(os_error(errno));
  return out.str();
}

}  // namespace quellon
