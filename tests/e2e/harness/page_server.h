#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/json.h"

namespace httplib {
class Server;
}

namespace quellon::e2e {

using namespace std::chrono_literals;

// The development frontend on http://localhost:3002. Its root is a driver page that runs the
// JavaScript a test hands it and posts the outcome back; pages/ holds other fixtures.
class PageServer {
 public:
  struct Outcome {
    bool ok = false;  // resolved (true) or threw/rejected (false)
    Json value;       // the resolved value or the rejection reason
  };

  explicit PageServer(std::string host = "127.0.0.1", int port = 3002);
  ~PageServer();

  // Waits until `count` driver pages have loaded since the server started. A shell's first load
  // has taken over 30 s with four test programs starting at once on a loaded two-core machine.
  bool wait_for_pages(int count = 1, std::chrono::milliseconds timeout = 90s);
  int pages_loaded() const;

  // Runs `code` as the body of an async function in the newest driver page. Nullopt when no
  // outcome arrives in time (for instance a promise that never settles).
  std::optional<Outcome> run(const std::string& code, std::chrono::milliseconds timeout = 20s);
  // run() that expects success and returns the value (test failure otherwise).
  Json eval(const std::string& code, std::chrono::milliseconds timeout = 20s);

  // What pages sent with report(value), in arrival order.
  std::vector<Json> reports() const;
  std::optional<Json> wait_for_report(const std::function<bool(const Json&)>& match,
                                      std::chrono::milliseconds timeout = 20s);

  // Serves `body` at `path` (for pages other than the driver), with `headers` and after `delay`.
  void serve(const std::string& path, const std::string& body,
             const std::string& content_type = "text/html",
             std::map<std::string, std::string> headers = {},
             std::chrono::milliseconds delay = 0ms);
  // Serves `length` bytes at "/files/<name>", announced with a Content-Length, in chunks of
  // kStreamChunk with `pause` before each; the connection is dropped once `drop_after` bytes
  // are out. Byte i of the body is stream_byte(i).
  static constexpr size_t kStreamChunk = 64 * 1024;
  void serve_stream(const std::string& name, size_t length,
                    std::map<std::string, std::string> headers = {},
                    std::chrono::milliseconds pause = 0ms, size_t drop_after = SIZE_MAX);
  static char stream_byte(size_t index) { return static_cast<char>('a' + index % 23); }
  // Answers `path` with a redirect to `location`.
  void redirect(const std::string& path, const std::string& location);
  // The driver page's own text, to serve it elsewhere.
  static std::string driver_page();

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Json> pending_;    // {id, code} waiting for the page
  std::optional<Json> handed_;  // the job last handed out, and the page it went to
  int handed_to_ = 0;
  std::map<int, Outcome> outcomes_;
  std::vector<Json> reports_;
  int next_id_ = 1;
  int pages_ = 0;
  std::map<std::string, int> page_numbers_;  // each page's number, by the name it says hello with
  std::set<int> answered_;                   // the jobs whose outcome has arrived
  struct Page {
    std::string body, content_type;
    std::map<std::string, std::string> headers;
    std::chrono::milliseconds delay{};
    std::string redirect;
  };
  std::map<std::string, Page> extra_;
  struct Stream {
    size_t length;
    std::map<std::string, std::string> headers;
    std::chrono::milliseconds pause;
    size_t drop_after;
  };
  std::map<std::string, Stream> streams_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
};

}  // namespace quellon::e2e
