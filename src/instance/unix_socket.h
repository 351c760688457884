#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <optional>
#include <string>

namespace quellon::instance {

// Owns a file descriptor and closes it.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  void reset();

 private:
  int fd_ = -1;
};

// Empty when the path does not fit into a socket address.
std::optional<sockaddr_un> unix_address(const std::string& path);

// A close-on-exec Unix-domain stream socket; invalid (errno set) on failure.
UniqueFd unix_stream_socket();

// The user id of the process at the other end of a connected Unix-domain socket.
std::optional<uid_t> peer_uid(int fd);

}  // namespace quellon::instance
