#include "bridge/request_handler.h"

namespace quellon::bridge {
namespace {

// Compares in time independent of where the texts differ.
bool same_key(std::string_view expected, std::string_view received) {
  if (expected.size() != received.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < expected.size(); ++i) difference |= expected[i] ^ received[i];
  return difference == 0;
}

}  // namespace

std::string not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

RequestHandler::RequestHandler(std::string invoke_key, const config::AccessPolicy& policy,
                               CommandHandler commands, std::function<void(std::string_view)> log)
    : invoke_key_(std::move(invoke_key)),
      policy_(policy),
      commands_(std::move(commands)),
      log_(std::move(log)) {}

void RequestHandler::register_operation(std::string name, OperationHandler handler) {
  operations_[std::move(name)] = std::move(handler);
}

void RequestHandler::handle(const InvokeRequest& request, Responder respond) const {
  if (!same_key(invoke_key_, request.key)) {
    // No answer: the caller does not hold this launch's key. Neither key is written out.
    log_("bridge: dropped a request that did not carry this launch's invoke key");
    return;
  }
  auto allowed = policy_.check(request.command, request.window, request.webview, request.caller);
  if (!allowed.ok()) return respond(Answer::failure(allowed.error()));

  if (auto op = operations_.find(request.command); op != operations_.end())
    return op->second(request, std::move(respond));
  if (!commands_(request, respond)) respond(Answer::failure(not_found_text(request.command)));
}

}  // namespace quellon::bridge
