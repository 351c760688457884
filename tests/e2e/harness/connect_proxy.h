#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quellon::e2e {

// The far end of an HTTP proxy on a loopback port of its own: it takes CONNECT requests, asks for
// Basic credentials when given some to insist on, and relays the tunnel's bytes both ways.
class ConnectProxy {
 public:
  // `credentials` ("user:password"): requests without them get 407.
  explicit ConnectProxy(std::optional<std::string> credentials = std::nullopt);
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The targets of the tunnels opened ("localhost:3443"), in order.
  std::vector<std::string> tunnels() const;
  // Requests refused for want of credentials.
  int refused() const;

 private:
  void serve(int client);

  std::optional<std::string> credentials_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> tunnels_;
  int refused_ = 0;
  std::vector<int> open_;  // sockets of tunnels under way, shut down at the end
  std::thread accepter_;
  std::vector<std::thread> workers_;
};

}  // namespace quellon::e2e
