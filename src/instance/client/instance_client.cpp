#include "instance/client/instance_client.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "common/posix.h"
#include "instance/client/instance_message.h"
#include "instance/client/unix_socket.h"

namespace quellon::instance {
namespace {

// The listener's own deadline is shorter: an answer that has not come by then will not.
constexpr int kAnswerTimeoutMs = 5000;
// deliver()'s result for a listener that did not take the message.
constexpr int kNotAccepted = -1;

HandOver hand_over_of(int error) {
  if (error == 0) return HandOver::Accepted;
  return error == kNotAccepted ? HandOver::NotAccepted : HandOver::NoInstance;
}

// Nobody listens there, so the role is free; a file left by a crash goes away.
SetupOutcome classify_failure(int error, const std::string& socket_path) {
  if (error != ENOENT && error != ECONNREFUSED) return SetupOutcome::NormalInstance;
  ::unlink(socket_path.c_str());
  return SetupOutcome::FirstInstance;
}

// 0 once a listener of this user's at `socket_path` has taken `message`; kNotAccepted when it did
// not answer so; otherwise the errno of the step that failed (EACCES where the file or the
// listener belongs to someone else). Touches nothing on disk.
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

  // From here on a listener is there: whatever goes wrong, it did not take the launch.
  if (!write_all(fd.get(), message).ok()) return kNotAccepted;
  // The end of the message; then the listener's answer says whether it took it.
  ::shutdown(fd.get(), SHUT_WR);
  pollfd answer{fd.get(), POLLIN, 0};
  int ready = 0;
  while ((ready = ::poll(&answer, 1, kAnswerTimeoutMs)) < 0 && errno == EINTR) {
  }
  char byte = 0;
  if (ready <= 0 || ::read(fd.get(), &byte, 1) != 1 || byte != kMessageAccepted)
    return kNotAccepted;
  return 0;
}

}  // namespace

SetupOutcome forward_or_claim(const std::string& socket_path, std::string_view message) {
  const int error = deliver(socket_path, message);
  if (error == 0) return SetupOutcome::SecondInstance;
  return classify_failure(error, socket_path);
}

HandOver send_to_running_instance(const std::string& socket_path, std::string_view message) {
  return hand_over_of(deliver(socket_path, message));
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
