/*
 * Serves canned HTTPS answers from a thread of its own while the test sets them up and reads what
 * was asked. Each request is counted, waits while its path is held, and then takes a copy of its
 * answer; the response is built from that copy without the lock. One mutex guards all the maps and
 * the held set, which the test and the request handlers share.
 */
#include "harness/update_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <sstream>

namespace quellon::e2e {

UpdateServer::UpdateServer()
    : server_(
          std::make_unique<httplib::SSLServer>(QUELLON_TEST_SERVER_CERT, QUELLON_TEST_SERVER_KEY)) {
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    Answer answer;
    {
      std::unique_lock lock(mutex_);
      // Counted before the wait, so a test can see that a held request has arrived.
      ++hits_[request.path];
      user_agents_[request.path] = request.get_header_value("User-Agent");
      // Waiting gives up the mutex, so the test can still call the other methods. The answer is
      // looked up only afterwards, so one set during the hold is the one sent.
      released_.wait(lock, [&] { return !held_.contains(request.path); });
      auto found = answers_.find(request.path);
      if (found == answers_.end()) {
        response.status = 404;
        return;
      }
      answer = found->second;
    }
    response.status = answer.status;
    const std::string type =
        request.path.ends_with(".json") ? "application/json" : "application/octet-stream";
    if (answer.cut_midway) {
      // The provider runs after this handler has returned, so it shares ownership of the body.
      auto body = std::make_shared<std::string>(std::move(answer.body));
      response.set_content_provider(body->size(), type,
                                    [body](size_t offset, size_t, httplib::DataSink& sink) {
                                      // With 10 bytes, 10 are announced, the first call writes 5,
                                      // and the next, at offset 5, fails.
                                      const size_t half = body->size() / 2;
                                      if (offset >= half) return false;  // the connection is closed
                                      sink.write(body->data() + offset, half - offset);
                                      return true;
                                    });
      return;
    }
    if (!answer.chunked) {
      response.set_content(answer.body, type);
      return;
    }
    auto body = std::make_shared<std::string>(std::move(answer.body));
    response.set_chunked_content_provider(type, [body](size_t offset, httplib::DataSink& sink) {
      // An 80 KiB body goes out as 32, 32 and 16 KiB; an empty one is done at once.
      const size_t piece = std::min<size_t>(32 * 1024, body->size() - offset);
      if (piece > 0) sink.write(body->data() + offset, piece);
      if (offset + piece == body->size()) sink.done();
      return true;
    });
  });
  // Binding here, before the thread starts, means the port is already taken when the constructor
  // returns.
  if (!server_->is_valid() || !server_->bind_to_port("127.0.0.1", 3443)) {
    ADD_FAILURE() << "cannot serve https on 127.0.0.1:3443";
    return;
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

UpdateServer::~UpdateServer() {
  {
    std::lock_guard lock(mutex_);
    // A handler still waiting on a held path would keep the server from finishing and the join
    // below from returning.
    held_.clear();
  }
  released_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void UpdateServer::answer(const std::string& path, Answer answer) {
  std::lock_guard lock(mutex_);
  answers_[path] = std::move(answer);
}

void UpdateServer::answer_with_file(const std::string& path, const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) ADD_FAILURE() << "cannot read " << file;
  std::stringstream bytes;
  bytes << in.rdbuf();
  answer(path, {.body = bytes.str()});
}

void UpdateServer::hold(const std::string& path) {
  std::lock_guard lock(mutex_);
  held_.insert(path);
}

void UpdateServer::release(const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    held_.erase(path);
  }
  // Requests for different paths wait on the same condition, so all are woken and each checks its
  // own path again.
  released_.notify_all();
}

int UpdateServer::hits(const std::string& path) {
  std::lock_guard lock(mutex_);
  return hits_[path];
}

std::string UpdateServer::user_agent(const std::string& path) {
  std::lock_guard lock(mutex_);
  return user_agents_[path];
}

}  // namespace quellon::e2e
