#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "bridge/request.h"
#include "config/access_policy.h"

namespace quellon::bridge {

// A platform operation ("service.operation") as the page may call it.
using OperationHandler = std::function<void(const InvokeRequest&, Responder)>;

// The shell's own commands: returns false, leaving `respond` untouched, for names it does not
// handle.
using CommandHandler = std::function<bool(const InvokeRequest&, Responder& respond)>;

// Takes every request from the page: checks the invoke key first, then refuses a request its
// transport could not read, then checks the access policy, then hands the request to a platform
// operation or to the command handler. Logs a request without the key as a warning, and each
// answered request's name and outcome as a debug line.
class RequestHandler {
 public:
  RequestHandler(std::string invoke_key, const config::AccessPolicy& policy,
                 CommandHandler commands);

  void register_operation(std::string name, OperationHandler handler);

  // False when the request did not carry this launch's key: it is dropped and never answered.
  bool handle(const InvokeRequest& request, Responder respond) const;

  bool accepts_key(std::string_view key) const;

 private:
  std::string invoke_key_;
  const config::AccessPolicy& policy_;
  CommandHandler commands_;
  std::map<std::string, OperationHandler, std::less<>> operations_;
};

std::string not_found_text(std::string_view command);

}  // namespace quellon::bridge
