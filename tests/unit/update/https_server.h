#pragma once

#include <httplib.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quellon::update::testing {

// A throw-away certificate authority and a server certificate for 127.0.0.1 and localhost, made
// with the openssl tool once per test process and removed at exit.
struct TestPki {
  std::filesystem::path ca_cert;
  std::filesystem::path server_cert;
  std::filesystem::path server_key;
};
const TestPki& test_pki();

// A real HTTPS server on 127.0.0.1 with an ephemeral port, using the test PKI. Add routes through
// `routes()`, then `start()`.
class HttpsServer {
 public:
  HttpsServer();
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  httplib::SSLServer& routes() { return server_; }
  void start();
  std::string url(std::string_view path) const;

 private:
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
};

// Fixed answers by request path (404 for any other), recording every request it gets.
struct CannedResponse {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
};

class CannedServer {
 public:
  explicit CannedServer(std::map<std::string, CannedResponse> answers);

  std::string url(std::string_view path) const { return server_.url(path); }
  int hits(const std::string& path) const;
  // A header of the latest request for `path`; empty when there is none.
  std::string last_header(const std::string& path, const std::string& name) const;

 private:
  const std::map<std::string, CannedResponse> answers_;
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<httplib::Headers>> requests_;
  HttpsServer server_;  // last: stops before the state its handler uses goes away
};

// An address on which nothing listens: a port that was just bound and released.
std::string unreachable_url();

}  // namespace quellon::update::testing
