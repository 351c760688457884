#pragma once

#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace httplib {
class SSLServer;
}

namespace quellon::e2e {

// Where the development build with the test PKI looks for updates.
inline constexpr const char* kUpdateServerOrigin = "https://localhost:3443";
inline constexpr const char* kUpdateManifestPath = "/c763722/desktop/office/stable/latest.json";

// The far end of the update protocol on https://localhost:3443, with the certificate that the
// development build trusts: fixed answers by path, 404 for anything else. Chunked answers carry no
// Content-Length. Paths ending in ".json" are served as JSON, everything else as bytes.
class UpdateServer {
 public:
  struct Answer {
    int status = 200;
    std::string body;
    bool chunked = false;
    bool cut_midway = false;  // announces the whole length, sends the first half, then hangs up
  };

  UpdateServer();
  ~UpdateServer();

  void answer(const std::string& path, Answer answer);
  // Answers `path` with the bytes of `file` as it is now.
  void answer_with_file(const std::string& path, const std::filesystem::path& file);
  // Requests for `path` arrive (and count as hits) but get no answer until release(path).
  void hold(const std::string& path);
  void release(const std::string& path);
  int hits(const std::string& path);
  // The User-Agent of the latest request for `path`; empty before the first.
  std::string user_agent(const std::string& path);

 private:
  std::unique_ptr<httplib::SSLServer> server_;
  std::mutex mutex_;
  std::condition_variable released_;
  std::set<std::string> held_;
  std::map<std::string, Answer> answers_;
  std::map<std::string, int> hits_;
  std::map<std::string, std::string> user_agents_;
  std::thread thread_;
};

}  // namespace quellon::e2e
