/*
 * Implements the fake application's answers. emit() records before it fails, while request_exit()
 * logs only when the loop runs.
 */
#include "fake_app.h"

#include <stdexcept>

namespace quellon::fakes {

FakeApp::FakeApp() : main(std::make_shared<FakeWindow>("main")) {
  // The window writes into this object's log, so it must not be changed after the application is
  // gone.
  main->journal = &log;
}

std::shared_ptr<platform::Window> FakeApp::window(std::string_view label) {
  return label == "main" ? main : nullptr;
}

Status<> FakeApp::emit(std::string_view event, const Json& payload) {
  log.push_back("emit " + std::string(event) + " " + payload.dump());
  emitted.push_back({std::string(event), payload});
  if (emit_fails) return fail("fake: emit failed");
  return Ok{};
}

Status<> FakeApp::request_exit(int code) {
  if (!loop_running) return fail("fake: no event loop");
  log.push_back("exit " + std::to_string(code));
  return Ok{};
}

void FakeApp::exit_now(int code) {
  // Throwing keeps the promise not to return without ending the test process.
  throw std::logic_error("fake: exit_now(" + std::to_string(code) + ")");
}

void FakeApp::restart(std::vector<std::string>) {
  throw std::logic_error("fake: restart");
}

}  // namespace quellon::fakes
