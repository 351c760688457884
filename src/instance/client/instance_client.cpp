#include "instance/client/instance_client.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "instance/client/unix_socket.h"

namespace quellon::instance {
namespace {

// Nobody listens there, so the role is free; a file left by a crash goes away.
SetupOutcome classify_failure(int error, const std::string& socket_path) {
  if (error != ENOENT && error != ECONNREFUSED) return SetupOutcome::NormalInstance;
  ::unlink(socket_path.c_str());
  return SetupOutcome::FirstInstance;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

// 0 once `message` is with a listener of this user's at `socket_path`; otherwise the errno of the
// step that failed (EACCES where the file or the listener belongs to someone else). Touches
// nothing on disk.
int deliver(const std::string& socket_path, std::string_view message) {
  const auto address = unix_address(socket_path);
  if (!address) return ENAMETOOLONG;

  struct stat info {};
  if (::lstat(socket_path.c_str(), &info) != 0) {
    if (errno != ENOENT) return errno;
  } else if (info.st_uid != ::geteuid()) {
    return EACCES;
  }

  UniqueFd fd = unix_stream_socket();
  if (!fd.valid()) return errno;
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0)
    return errno;

  // Someone else's listener behind our own path (a symlink, say) gets nothing.
  if (peer_uid(fd.get()) != ::geteuid()) return EACCES;

  if (!send_all(fd.get(), message)) return errno;
  return 0;
}

}  // namespace

SetupOutcome forward_or_claim(const std::string& socket_path, std::string_view message) {
  const int error = deliver(socket_path, message);
  if (error == 0) return SetupOutcome::SecondInstance;
  return classify_failure(error, socket_path);
}

bool send_to_running_instance(const std::string& socket_path, std::string_view message) {
  return deliver(socket_path, message) == 0;
}

std::string current_directory() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.data();
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace quellon::instance
