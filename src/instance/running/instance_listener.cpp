/*
 * Receives the messages of later launches on a socket and passes them to a handler. The
 * constructor sets up the socket and a wake pipe, then starts one worker that runs serve. There,
 * poll waits for the pipe, the listening socket and the pending connections; read_from collects
 * bytes until the sender closes its side, and deliver parses them, calls the handler and answers.
 * stop ends the worker through the pipe, and removing the socket file is a separate call.
 */
#include "instance/running/instance_listener.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/log.h"
#include "instance/client/instance_message.h"

namespace quellon::instance {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, since poll takes a negative timeout as no limit; a deadline already past gives
// 0.
int milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace

// Each early return leaves worker_ unstarted, which makes a later stop do nothing.
SingleInstanceListener::SingleInstanceListener(std::string socket_path, Handler handler)
    : path_(std::move(socket_path)), handler_(std::move(handler)) {
  const auto address = unix_address(path_);
  if (!address) return;
  UniqueFd fd = unix_stream_socket();
  if (!fd.valid()) return;
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) return;
  struct stat info {};
  // Device and inode identify the file made by bind, so remove_socket_file can tell it from a
  // later one at the same path.
  if (::lstat(path_.c_str(), &info) == 0) {
    bound_ = true;
    bound_device_ = info.st_dev;
    bound_inode_ = info.st_ino;
  }
  if (::listen(fd.get(), SOMAXCONN) != 0) return;
  // accept_connections calls accept until it fails, so a blocking socket would hold up the worker
  // there.
  if (::fcntl(fd.get(), F_SETFL, O_NONBLOCK) != 0) return;
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) return;
  wake_read_ = UniqueFd(wake[0]);
  wake_write_ = UniqueFd(wake[1]);
  listen_fd_ = std::move(fd);
  // Started last, because serve uses the descriptors set just above.
  worker_ = std::thread([this] { serve(); });
}

SingleInstanceListener::~SingleInstanceListener() {
  stop();
}

// Can be called again, as a joined thread is no longer joinable. It must not be called from the
// handler, which runs on the worker: a thread cannot join itself.
void SingleInstanceListener::stop() {
  if (!worker_.joinable()) return;
  (void)!::write(wake_write_.get(), "", 1);
  worker_.join();
}

void SingleInstanceListener::remove_socket_file() const {
  if (!bound_) return;
  struct stat info {};
  if (::lstat(path_.c_str(), &info) != 0) return;
  // Another process may have put its own socket here since, and that file must stay.
  if (info.st_dev != bound_device_ || info.st_ino != bound_inode_) return;
  ::unlink(path_.c_str());
}

void SingleInstanceListener::serve() {
  std::deque<Connection> pending;
  for (;;) {
    std::vector<pollfd> watched = {{wake_read_.get(), POLLIN, 0}, {listen_fd_.get(), POLLIN, 0}};
    // Without pending connections poll waits without limit; otherwise the nearest deadline sets
    // the wait.
    int timeout = -1;
    for (const Connection& connection : pending) {
      watched.push_back({connection.fd.get(), POLLIN, 0});
      const int left = milliseconds_until(connection.deadline);
      timeout = timeout < 0 ? left : std::min(timeout, left);
    }
    if (::poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR) return;
    if (watched[0].revents != 0) return;  // stop()
    // Each connection that has sent something is read; one that said nothing in time is dropped.
    const auto now = Clock::now();
    for (size_t i = 0; i < pending.size();) {
      Connection& connection = pending[i];
      const short events = watched[i + 2].revents;
      const bool finished = events != 0 ? read_from(connection) : connection.deadline <= now;
      if (finished)
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
      else
        ++i;
    }
    if (watched[1].revents != 0) accept_connections(pending);
  }
}

void SingleInstanceListener::accept_connections(std::deque<Connection>& pending) {
  for (;;) {
    UniqueFd fd(::accept4(listen_fd_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd.valid()) return;  // none left, or out of descriptors until one closes
    if (peer_uid(fd.get()) != ::geteuid()) continue;
    // A full queue gives up its oldest connection to make room for the new one.
    if (pending.size() >= kMaxPendingConnections) pending.pop_front();
    pending.push_back({std::move(fd), {}, Clock::now() + kConnectionDeadline});
  }
}

// True means the connection is done with and can be dropped, whether or not a message was
// delivered; false keeps it for another poll.
bool SingleInstanceListener::read_from(Connection& connection) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(connection.fd.get(), buffer, sizeof(buffer));
    // End of input is what marks a message as complete, so a partial one is never parsed.
    if (got == 0) {
      deliver(connection);
      return true;
    }
    if (got < 0) return errno != EAGAIN && errno != EINTR;  // a failed read is no message
    connection.bytes.append(buffer, static_cast<size_t>(got));
    // Checked after each append: exactly 262144 bytes pass, and at most one buffer of 4096 more is
    // held before the drop.
    if (connection.bytes.size() > kMaxMessageBytes) {
      log::debug(QUELLON_LOG_DOMAIN, [] { return "dropped a message over the size limit"; });
      return true;
    }
  }
}

void SingleInstanceListener::deliver(Connection& connection) {
  auto message = parse_message(connection.bytes);
  if (!message) {
    log::debug(QUELLON_LOG_DOMAIN, [] { return "dropped a message that is not UTF-8"; });
    return;
  }
  log::debug(QUELLON_LOG_DOMAIN, [&] {
    return "a later launch with " + std::to_string(message->args.size()) + " argument(s)";
  });
  try {
    // The answer is sent only after the handler returns, so a slow handler keeps the sender, and
    // the other connections, waiting.
    handler_(std::move(message->args), std::move(message->cwd));
  } catch (...) {
    // A failing second-launch handler is not an accepted launch; the next one is still served.
    return;
  }
  (void)::send(connection.fd.get(), &kMessageAccepted, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace quellon::instance
