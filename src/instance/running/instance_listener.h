#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "instance/client/unix_socket.h"

namespace quellon::instance {

// The first instance's end of the socket: serves one connection at a time on its own thread
// and passes each well-formed message from a process of this user to the handler.
class SingleInstanceListener {
 public:
  using Handler = std::function<void(std::vector<std::string> args, std::string cwd)>;

  // Binds and listens at `socket_path` before returning. If that fails the listener stays idle
  // (listening() is false) and the process runs on without single-instance service.
  SingleInstanceListener(std::string socket_path, Handler handler);
  ~SingleInstanceListener();
  SingleInstanceListener(const SingleInstanceListener&) = delete;
  SingleInstanceListener& operator=(const SingleInstanceListener&) = delete;

  bool listening() const { return worker_.joinable(); }

  // Ends the worker: wakes it from accept or from a read and waits for it.
  void stop();

  // Exit hook: removes the socket file if it is still the one this listener created. Errors
  // are ignored.
  void remove_socket_file() const;

 private:
  void serve();
  void serve_connection(UniqueFd connection);

  std::string path_;
  Handler handler_;
  UniqueFd listen_fd_;
  dev_t bound_device_ = 0;
  ino_t bound_inode_ = 0;
  bool bound_ = false;

  std::mutex mutex_;  // guards the two fields below against stop() from another thread
  bool stopping_ = false;
  int connection_fd_ = -1;

  std::thread worker_;
};

}  // namespace quellon::instance
