/*
 * Listens on a loopback port, connects a CONNECT request to its target and copies bytes both ways
 * until one side ends or the proxy is destroyed. One thread accepts clients and gives each a
 * worker thread running serve(). The threads and the accessors share the socket list, the tunnel
 * list and the refusal count under one mutex. Sockets in that list stay open until the destructor
 * has joined the threads, so no worker closes them.
 */
#include "harness/connect_proxy.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace quellon::e2e {
namespace {

// Packs three bytes into 24 bits and writes them as four six-bit indexes: "u:p" is 0x753A70, which
// splits into 29, 19, 41 and 48 and gives "dTpw".
std::string base64(const std::string& in) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    const unsigned n = (static_cast<unsigned char>(in[i]) << 16) |
                       (static_cast<unsigned char>(in[i + 1]) << 8) |
                       static_cast<unsigned char>(in[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += kAlphabet[(n >> shift) & 63];
  }
  // One or two bytes are left over. The missing ones count as zero bits and "=" fills the group to
  // four: "a" gives "YQ==" and "ab" gives "YWI=".
  if (i < in.size()) {
    unsigned n = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) n |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < in.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

void send_all(int fd, const std::string& text) {
  size_t sent = 0;
  while (sent < text.size()) {
    // send() may take only part of the text, hence the loop; MSG_NOSIGNAL turns a closed peer into
    // an error return instead of a SIGPIPE that would end the test process.
    ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

int connect_to(const std::string& host, const std::string& port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = found; a; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
    if (fd >= 0) ::close(fd);
    // Reset so that a failure on the last address returns -1 and not a descriptor already closed.
    fd = -1;
  }
  freeaddrinfo(found);
  return fd;
}

}  // namespace

ConnectProxy::ConnectProxy(std::optional<std::string> credentials)
    : credentials_(std::move(credentials)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener_, 16);
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  // The address was bound with port 0, so the kernel chose a free port, which getsockname() has
  // just filled in.
  port_ = ntohs(address.sin_port);
  accepter_ = std::thread([this] {
    for (;;) {
      int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0 || stopping_) {
        if (client >= 0) ::close(client);
        return;
      }
      std::lock_guard lock(mutex_);
      open_.push_back(client);
      workers_.emplace_back([this, client] { serve(client); });
    }
  });
}

// Joins the accepting thread first, so that no new client or worker appears. Shutting the sockets
// down then wakes workers blocked in recv(), and closing waits until they are joined, so that no
// descriptor number is reused under a running worker.
ConnectProxy::~ConnectProxy() {
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  accepter_.join();
  ::close(listener_);
  {
    std::lock_guard lock(mutex_);
    for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& worker : workers_) worker.join();
  for (int fd : open_) ::close(fd);
}

std::vector<std::string> ConnectProxy::tunnels() const {
  std::lock_guard lock(mutex_);
  return tunnels_;
}

int ConnectProxy::refused() const {
  std::lock_guard lock(mutex_);
  return refused_;
}

void ConnectProxy::serve(int client) {
  // One request per connection: curl opens a new one after a 407 unless told to keep it.
  std::string head;
  std::array<char, 4096> buffer{};
  while (head.find("\r\n\r\n") == std::string::npos) {
    ssize_t n = ::recv(client, buffer.data(), buffer.size(), 0);
    if (n <= 0) return;
    head.append(buffer.data(), static_cast<size_t>(n));
  }
  std::string rest = head.substr(head.find("\r\n\r\n") + 4);
  // Keeps the CRLF of the last header, so the credentials check below, which ends in CRLF, matches
  // there too and refuses a longer value that merely starts the same.
  head.resize(head.find("\r\n\r\n") + 2);
  const auto first_space = head.find(' ');
  const auto second_space = head.find(' ', first_space + 1);
  const std::string method = head.substr(0, first_space);
  const std::string target = head.substr(first_space + 1, second_space - first_space - 1);
  if (method != "CONNECT") {
    send_all(client, "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n");
    return;
  }
  if (credentials_ && head.find("Proxy-Authorization: Basic " + base64(*credentials_) + "\r\n") ==
                          std::string::npos) {
    {
      std::lock_guard lock(mutex_);
      ++refused_;
    }
    send_all(client,
             "HTTP/1.1 407 Proxy Authentication Required\r\n"
             "Proxy-Authenticate: Basic realm=\"test\"\r\nContent-Length: 0\r\n\r\n");
    // curl answers on the same connection when it can.
    return serve(client);
  }
  const auto colon = target.rfind(':');
  int upstream = connect_to(target.substr(0, colon), target.substr(colon + 1));
  if (upstream < 0) {
    send_all(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    return;
  }
  {
    std::lock_guard lock(mutex_);
    // Recorded before the 200 goes out, so a client that has its answer is already in tunnels().
    tunnels_.push_back(target);
    open_.push_back(upstream);
  }
  send_all(client, "HTTP/1.1 200 Connection established\r\n\r\n");
  if (!rest.empty()) send_all(upstream, rest);
  pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
  // The 200 ms limit lets an idle tunnel notice stopping_.
  while (!stopping_ && ::poll(fds, 2, 200) >= 0) {
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::recv(fds[i].fd, buffer.data(), buffer.size(), 0);
      if (n <= 0) {
        ::shutdown(fds[1 - i].fd, SHUT_WR);
        return;
      }
      send_all(fds[1 - i].fd, std::string(buffer.data(), static_cast<size_t>(n)));
    }
  }
}

}  // namespace quellon::e2e
