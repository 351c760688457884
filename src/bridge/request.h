#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/json.h"
#include "config/access_policy.h"

namespace quellon::bridge {

// One answer to one request: a success or failure marker and a JSON body.
struct Answer {
  bool ok = true;
  Json body;

  static Answer success(Json body) { return {true, std::move(body)}; }
  static Answer failure(Json body) { return {false, std::move(body)}; }
};

// Called exactly once per request, from any thread.
using Responder = std::function<void(Answer)>;

struct InvokeRequest {
  std::string command;
  Json args = Json::object();  // a JSON value, or binary for a byte body
  std::string key;
  std::string window;
  std::string webview;
  config::CallerContext caller;  // as the shell observed it, never as the page claims
  // Set when the transport could not read the request: refused with this text once the key is
  // known to be right.
  std::optional<std::string> malformed;
};

}  // namespace quellon::bridge
