#include "instance/running/instance_listener.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "common/log.h"
#include "instance/client/instance_message.h"

namespace quellon::instance {
namespace {

// Everything up to the peer's end of the stream; empty when reading fails.
std::optional<std::string> read_to_end(int fd) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof(buffer));
    if (got == 0) return bytes;
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    bytes.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace

SingleInstanceListener::SingleInstanceListener(std::string socket_path, Handler handler)
    : path_(std::move(socket_path)), handler_(std::move(handler)) {
  const auto address = unix_address(path_);
  if (!address) return;
  UniqueFd fd = unix_stream_socket();
  if (!fd.valid()) return;
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) return;
  struct stat info {};
  if (::lstat(path_.c_str(), &info) == 0) {
    bound_ = true;
    bound_device_ = info.st_dev;
    bound_inode_ = info.st_ino;
  }
  if (::listen(fd.get(), SOMAXCONN) != 0) return;
  listen_fd_ = std::move(fd);
  worker_ = std::thread([this] { serve(); });
}

SingleInstanceListener::~SingleInstanceListener() {
  stop();
}

void SingleInstanceListener::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // shutdown() wakes a thread blocked in accept() or read() on these descriptors.
    if (listen_fd_.valid()) ::shutdown(listen_fd_.get(), SHUT_RDWR);
    if (connection_fd_ >= 0) ::shutdown(connection_fd_, SHUT_RDWR);
  }
  if (worker_.joinable()) worker_.join();
}

void SingleInstanceListener::remove_socket_file() const {
  if (!bound_) return;
  struct stat info {};
  if (::lstat(path_.c_str(), &info) != 0) return;
  if (info.st_dev != bound_device_ || info.st_ino != bound_inode_) return;
  ::unlink(path_.c_str());
}

void SingleInstanceListener::serve() {
  for (;;) {
    UniqueFd connection(::accept4(listen_fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      connection_fd_ = connection.get();
    }
    if (connection.valid()) {
      serve_connection(std::move(connection));
      continue;
    }
    switch (errno) {
      case EINTR:
      case ECONNABORTED:
      case EPROTO:
        break;
      case EMFILE:
      case ENFILE:
      case ENOBUFS:
      case ENOMEM:
        // Out of descriptors or memory: give the process a moment instead of spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        break;
      default:
        return;
    }
  }
}

void SingleInstanceListener::serve_connection(UniqueFd connection) {
  std::optional<std::string> bytes;
  if (peer_uid(connection.get()) == ::geteuid()) bytes = read_to_end(connection.get());
  {
    std::lock_guard lock(mutex_);
    connection_fd_ = -1;
    connection.reset();
    if (stopping_) return;  // a read cut short by stop() is no message
  }
  if (!bytes) return;
  auto message = parse_message(*bytes);
  if (!message) {
    log::debug(QUELLON_LOG_DOMAIN, [] { return "dropped a message that is not UTF-8"; });
    return;
  }
  log::debug(QUELLON_LOG_DOMAIN, [&] {
    return "a later launch with " + std::to_string(message->args.size()) + " argument(s)";
  });
  try {
    handler_(std::move(message->args), std::move(message->cwd));
  } catch (...) {
    // A failing second-launch handler is dropped silently; the next launch is still served.
  }
}

}  // namespace quellon::instance
