#include "harness/page_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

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
  server_->Post("/hello", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    ++pages_;
    changed_.notify_all();
    res.set_content(std::to_string(pages_), "text/plain");
  });
  server_->Get("/next", [this](const httplib::Request& req, httplib::Response& res) {
    int page = std::stoi(req.get_param_value("page"));
    std::unique_lock lock(mutex_);
    bool ready = changed_.wait_for(lock, 5s, [&] { return !pending_.empty() || page != pages_; });
    // Only the newest page takes work; an older one that is still polling gets none.
    if (!ready || page != pages_ || pending_.empty()) {
      res.status = 204;
      return;
    }
    Json job = pending_.front();
    pending_.pop_front();
    res.set_content(job.dump(), "application/json");
  });
  server_->Post("/result", [this](const httplib::Request& req, httplib::Response&) {
    Json body = Json::parse(req.body, nullptr, false);
    if (!body.is_object()) return;
    std::lock_guard lock(mutex_);
    outcomes_[body.value("id", 0)] = {body.value("ok", false), body.value("value", Json())};
    changed_.notify_all();
  });
  server_->Post("/report", [this](const httplib::Request& req, httplib::Response&) {
    std::lock_guard lock(mutex_);
    reports_.push_back(Json::parse(req.body, nullptr, false));
    changed_.notify_all();
  });
  server_->Get(R"(/pages/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mutex_);
    auto extra = extra_.find(req.path);
    if (extra == extra_.end()) return res.set_content(read_page(req.matches[1]), "text/html");
    const Page page = extra->second;
    lock.unlock();
    std::this_thread::sleep_for(page.delay);
    if (!page.redirect.empty()) return res.set_redirect(page.redirect);
    for (const auto& [name, value] : page.headers) res.set_header(name, value);
    res.set_content(page.body, page.content_type);
  });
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

void PageServer::redirect(const std::string& path, const std::string& location) {
  std::lock_guard lock(mutex_);
  extra_[path] = {{}, {}, {}, {}, location};
}

std::string PageServer::driver_page() {
  return read_page("driver.html");
}

bool PageServer::wait_for_pages(int count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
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
  if (!changed_.wait_for(lock, timeout, [&] { return outcomes_.count(id) > 0; })) {
    std::erase_if(pending_, [&](const Json& job) { return job["id"] == id; });
    return std::nullopt;
  }
  Outcome outcome = outcomes_[id];
  outcomes_.erase(id);
  return outcome;
}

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
