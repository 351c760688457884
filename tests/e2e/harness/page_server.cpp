/*
 * Serves test pages over HTTP and runs JavaScript in them for the test. run() queues a job and
 * waits; the page fetches it from /next and posts its outcome to /result, which wakes run(). The
 * page must first have posted to /hello, because work goes only to the page with the highest
 * number. Tests can also register bodies, redirects and generated streams. Handlers run on the
 * server's own threads and share this state with the test under mutex_, with changed_ waking the
 * waiters.
 */
#include "harness/page_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace quellon::e2e {
namespace {

std::string read_page(const std::string& name) {
  std::ifstream in(std::string(QUELLON_E2E_PAGES_DIR) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

PageServer::PageServer(std::string host, int port) : server_(std::make_unique<httplib::Server>()) {
  server_->Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(read_page("driver.html"), "text/html");
  });
  server_->Get("/driver.js", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(read_page("driver.js"), "text/javascript");
  });
  // A page says hello under a name of its own until it has its number: a hello that arrives again
  // gets the same number.
  server_->Post("/hello", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    // With two pages known, a new name gets 3 and becomes the newest page; a name seen before
    // keeps its number and pages_ stays.
    auto [page, added] = page_numbers_.try_emplace(req.body, pages_ + 1);
    if (added) {
      ++pages_;
      changed_.notify_all();
    }
    res.set_content(std::to_string(page->second), "text/plain");
  });
  server_->Get("/next", [this](const httplib::Request& req, httplib::Response& res) {
    int page = std::stoi(req.get_param_value("page"));
    std::unique_lock lock(mutex_);
    // A page polls again only after it has posted the outcome of the job it took: a job handed
    // out without an outcome went to a poll the page gave up (a navigation that became a
    // download cancels the page's requests) and is handed to that page again. Never to a newer
    // page: the older one may well have run it, for a navigation the job started cancels the
    // post of its outcome, and running it twice would navigate once more.
    auto lost = [&] {
      return handed_ && handed_to_ == page && outcomes_.count((*handed_)["id"].get<int>()) == 0;
    };
    // Holds the poll open for up to 5 s, ending early for a queued job, for a newer page's hello,
    // or for a job to hand out again.
    bool ready =
        changed_.wait_for(lock, 5s, [&] { return !pending_.empty() || page != pages_ || lost(); });
    // Only the newest page takes work; an older one that is still polling gets none.
    if (!ready || page != pages_ || (pending_.empty() && !lost())) {
      res.status = 204;
      return;
    }
    if (!lost()) {
      handed_ = pending_.front();
      handed_to_ = page;
      pending_.pop_front();
    }
    res.set_content(handed_->dump(), "application/json");
  });
  server_->Post("/result", [this](const httplib::Request& req, httplib::Response&) {
    Json body = Json::parse(req.body, nullptr, false);
    if (!body.is_object()) return;
    std::lock_guard lock(mutex_);
    // An outcome that arrives again (the page sent it twice) is not kept.
    const int id = body.value("id", 0);
    // answered_ keeps ids after run() has erased their outcomes; without it a late repeat would be
    // stored again with nobody to take it.
    if (!answered_.insert(id).second) return;
    outcomes_[id] = {body.value("ok", false), body.value("value", Json())};
    changed_.notify_all();
  });
  server_->Post("/report", [this](const httplib::Request& req, httplib::Response&) {
    std::lock_guard lock(mutex_);
    reports_.push_back(Json::parse(req.body, nullptr, false));
    changed_.notify_all();
  });
  server_->Get(R"(/pages/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mutex_);
    // Keyed by the whole path, "/pages/" included, while streams_ below is keyed by what follows
    // "/files/".
    auto extra = extra_.find(req.path);
    if (extra == extra_.end()) return res.set_content(read_page(req.matches[1]), "text/html");
    // Copied so the lock can go before the delay, which would otherwise hold up the handlers and
    // test calls that need it.
    const Page page = extra->second;
    lock.unlock();
    std::this_thread::sleep_for(page.delay);
    if (!page.redirect.empty()) return res.set_redirect(page.redirect);
    for (const auto& [name, value] : page.headers) res.set_header(name, value);
    res.set_content(page.body, page.content_type);
  });
  server_->Get(R"(/files/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mutex_);
    auto found = streams_.find(req.matches[1]);
    if (found == streams_.end()) {
      res.status = 404;
      return;
    }
    const Stream stream = found->second;
    lock.unlock();
    for (const auto& [name, value] : stream.headers) res.set_header(name, value);
    auto type = stream.headers.find("Content-Type");
    // The full length is promised even when drop_after is smaller. With 4 MiB and a drop after 1
    // MiB, the provider returns false at offset 1 MiB and the client is left with a short body.
    res.set_content_provider(
        stream.length, type == stream.headers.end() ? "application/octet-stream" : type->second,
        [stream](size_t offset, size_t length, httplib::DataSink& sink) {
          if (offset >= stream.drop_after) return false;
          std::this_thread::sleep_for(stream.pause);
          std::string chunk(std::min({length, kStreamChunk, stream.drop_after - offset}), '\0');
          for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = stream_byte(offset + i);
          return sink.write(chunk.data(), chunk.size());
        });
  });
  // Binding here, before the thread starts, reports a taken port as a test failure; thread_ is
  // then never started, hence the joinable() check in the destructor.
  if (!server_->bind_to_port(host, port)) {
    ADD_FAILURE() << "cannot listen on " << host << ":" << port;
    return;
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

PageServer::~PageServer() {
  server_->stop();
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void PageServer::serve(const std::string& path, const std::string& body,
                       const std::string& content_type, std::map<std::string, std::string> headers,
                       std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  extra_[path] = {body, content_type, std::move(headers), delay, {}};
}

void PageServer::serve_stream(const std::string& name, size_t length,
                              std::map<std::string, std::string> headers,
                              std::chrono::milliseconds pause, size_t drop_after) {
  std::lock_guard lock(mutex_);
  streams_[name] = {length, std::move(headers), pause, drop_after};
}

void PageServer::redirect(const std::string& path, const std::string& location) {
  std::lock_guard lock(mutex_);
  extra_[path] = {{}, {}, {}, {}, location};
}

std::string PageServer::driver_page() {
  return read_page("driver.html");
}

bool PageServer::wait_for_pages(int count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Counts pages since the server was made: after two loads, a wait for 2 returns at once and a
  // wait for 3 lasts until the next page.
  return changed_.wait_for(lock, timeout, [&] { return pages_ >= count; });
}

int PageServer::pages_loaded() const {
  std::lock_guard lock(mutex_);
  return pages_;
}

std::optional<PageServer::Outcome> PageServer::run(const std::string& code,
                                                   std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  int id = next_id_++;
  pending_.push_back({{"id", id}, {"code", code}});
  changed_.notify_all();
  const bool answered = changed_.wait_for(lock, timeout, [&] { return outcomes_.count(id) > 0; });
  // Cleared on an answer as well as on a timeout. Once the outcome is erased below, /next would
  // take a job still in handed_ for a lost one and hand it out again.
  if (handed_ && (*handed_)["id"] == id) handed_.reset();
  if (!answered) {
    // A job no page has fetched is withdrawn, so a page that loads later does not run it; one
    // already handed out may still run.
    std::erase_if(pending_, [&](const Json& job) { return job["id"] == id; });
    return std::nullopt;
  }
  Outcome outcome = outcomes_[id];
  outcomes_.erase(id);
  return outcome;
}

// Failures are recorded without stopping the test: no answer returns null, and a throw returns
// what the page sent as its value.
Json PageServer::eval(const std::string& code, std::chrono::milliseconds timeout) {
  auto outcome = run(code, timeout);
  if (!outcome) {
    ADD_FAILURE() << "no answer from the page for: " << code;
    return nullptr;
  }
  if (!outcome->ok) ADD_FAILURE() << "the page threw " << outcome->value.dump() << " for: " << code;
  return outcome->value;
}

std::vector<Json> PageServer::reports() const {
  std::lock_guard lock(mutex_);
  return reports_;
}

// Looks at the reports from the oldest on, including those that came before the call, and returns
// the first match. `match` runs under the lock, so handlers that need it wait meanwhile.
std::optional<Json> PageServer::wait_for_report(const std::function<bool(const Json&)>& match,
                                                std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  std::optional<Json> found;
  changed_.wait_for(lock, timeout, [&] {
    for (const auto& report : reports_)
      if (match(report)) {
        found = report;
        return true;
      }
    return false;
  });
  return found;
}

}  // namespace quellon::e2e
