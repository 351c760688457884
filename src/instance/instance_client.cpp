/*
 * Tries to pass a launch to a listener at the socket path and turns the result into the role this
 * process takes. The file's owner is checked before connecting and the peer's user after it, so
 * the message is sent only once both match this user. A connection failure goes through
 * classify_failure, which decides whether the role is free.
 */
#include "instance/instance_client.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "instance/unix_socket.h"

namespace quellon::instance {
namespace {

// Nobody listens there, so the role is free; a file left by a crash goes away.
SetupOutcome classify_failure(int error, const std::string& socket_path) {
  // Other errors, EACCES for instance, do not show that nobody listens, so the file stays where it
  // is.
  if (error != ENOENT && error != ECONNREFUSED) return SetupOutcome::NormalInstance;
  ::unlink(socket_path.c_str());
  return SetupOutcome::FirstInstance;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error; otherwise SIGPIPE could end the
    // process.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // send may take only part of the bytes, and the loop goes on with the rest.
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

}  // namespace

SetupOutcome forward_or_claim(const std::string& socket_path, std::string_view message) {
  const auto address = unix_address(socket_path);
  if (!address) return SetupOutcome::NormalInstance;

  struct stat info {};
  if (::lstat(socket_path.c_str(), &info) != 0) {
    // A missing file is not settled here: connect then fails with ENOENT, and classify_failure
    // reports FirstInstance.
    if (errno != ENOENT) return SetupOutcome::NormalInstance;
  } else if (info.st_uid != ::geteuid()) {
    return SetupOutcome::NormalInstance;
  }

  UniqueFd fd = unix_stream_socket();
  if (!fd.valid()) return SetupOutcome::NormalInstance;
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0)
    return classify_failure(errno, socket_path);

  // Someone else's listener behind our own path (a symlink, say) gets nothing.
  if (peer_uid(fd.get()) != ::geteuid()) return SetupOutcome::NormalInstance;

  if (!send_all(fd.get(), message)) return classify_failure(errno, socket_path);
  return SetupOutcome::SecondInstance;
}

std::string current_directory() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.data();
    if (errno != ERANGE) return {};
    // ERANGE means the path did not fit, so the buffer doubles, from 4096 to 8192 bytes for
    // example, and the call is repeated.
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace quellon::instance
