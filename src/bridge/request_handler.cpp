#include "bridge/request_handler.h"

#include "bridge/invoke_key.h"
#include "common/log.h"

namespace quellon::bridge {
namespace {

// The name as the page sent it, safe for one log line: control characters become '?' and long
// names are cut.
std::string printable_name(std::string_view command) {
  constexpr size_t kLongest = 64;
  std::string name(command.substr(0, kLongest));
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return command.size() > kLongest ? name + "..." : name;
}

// Logs the outcome when the answer goes out; the answer's body may hold what the page passed, so
// only whether it resolved is written.
Responder with_outcome_logged(std::string_view command, Responder respond) {
  if (!log::debug_wanted(QUELLON_LOG_DOMAIN)) return respond;
  return [name = printable_name(command), respond = std::move(respond)](Answer answer) {
    log::write_debug(QUELLON_LOG_DOMAIN, name + (answer.ok ? ": resolved" : ": rejected"));
    respond(std::move(answer));
  };
}

}  // namespace

std::string not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

RequestHandler::RequestHandler(std::string invoke_key, const config::AccessPolicy& policy,
                               CommandHandler commands)
    : invoke_key_(std::move(invoke_key)), policy_(policy), commands_(std::move(commands)) {}

void RequestHandler::register_operation(std::string name, OperationHandler handler) {
  operations_[std::move(name)] = std::move(handler);
}

bool RequestHandler::accepts_key(std::string_view key) const {
  return same_secret(invoke_key_, key);
}

bool RequestHandler::handle(const InvokeRequest& request, Responder respond) const {
  if (!accepts_key(request.key)) {
    // No answer: the caller does not hold this launch's key. Neither key is written out.
    log::warning(QUELLON_LOG_DOMAIN,
                 "dropped a request that did not carry this launch's invoke key");
    return false;
  }
  respond = with_outcome_logged(request.command, std::move(respond));
  if (request.malformed) {
    respond(Answer::failure(*request.malformed));
    return true;
  }
  auto allowed = policy_.check(request.command, request.window, request.webview, request.caller);
  if (!allowed.ok()) {
    respond(Answer::failure(allowed.error()));
  } else if (auto op = operations_.find(request.command); op != operations_.end()) {
    op->second(request, std::move(respond));
  } else if (!commands_(request, respond)) {
    respond(Answer::failure(not_found_text(request.command)));
  }
  return true;
}

}  // namespace quellon::bridge
