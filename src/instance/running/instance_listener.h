#pragma once

#include <sys/types.h>

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "instance/client/unix_socket.h"

namespace quellon::instance {

// The first instance's end of the socket: serves connections on its own thread, each with a short
// deadline and a size limit and none waiting for another, and passes each well-formed message
// from a process of this user to the handler, answering kMessageAccepted once it has.
class SingleInstanceListener {
 public:
  using Handler = std::function<void(std::vector<std::string> args, std::string cwd)>;

  // How long a peer has to send its whole message, and how many unfinished connections are kept
  // (the oldest goes first).
  static constexpr std::chrono::milliseconds kConnectionDeadline{2000};
  static constexpr size_t kMaxPendingConnections = 16;

  // Binds and listens at `socket_path` before returning. If that fails the listener stays idle
  // (listening() is false) and the process runs on without single-instance service.
  SingleInstanceListener(std::string socket_path, Handler handler);
  ~SingleInstanceListener();
  SingleInstanceListener(const SingleInstanceListener&) = delete;
  SingleInstanceListener& operator=(const SingleInstanceListener&) = delete;

  bool listening() const { return worker_.joinable(); }

  // Ends the worker and waits for it; unfinished connections are dropped.
  void stop();

  // Exit hook: removes the socket file if it is still the one this listener created. Errors
  // are ignored.
  void remove_socket_file() const;

 private:
  struct Connection {
    UniqueFd fd;
    std::string bytes;
    std::chrono::steady_clock::time_point deadline;
  };

  void serve();
  void accept_connections(std::deque<Connection>& pending);
  // Reads what `connection` has sent; true once it is finished with (answered or dropped).
  bool read_from(Connection& connection);
  void deliver(Connection& connection);

  std::string path_;
  Handler handler_;
  UniqueFd listen_fd_;
  UniqueFd wake_read_;
  UniqueFd wake_write_;
  dev_t bound_device_ = 0;
  ino_t bound_inode_ = 0;
  bool bound_ = false;

  std::thread worker_;
};

}  // namespace quellon::instance
