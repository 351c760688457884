#pragma once

#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"

namespace quellon::bridge {

// A request to the bridge's URL scheme as the engine hands it over; every part is outside input.
struct SchemeRequest {
  std::string_view method;
  std::string_view path;          // "/" and the percent-encoded command name
  std::string_view content_type;  // without parameters; empty when the request has none
  std::string_view body;
};

// What the request asks for.
struct SchemeCall {
  std::string command;  // valid UTF-8
  Json args;            // a JSON value, or binary for a byte body
};

inline constexpr std::string_view kUnsupportedRequest = "unsupported request";
inline constexpr std::string_view kBodyNotJson = "the request body is not valid JSON";

// Fails with kUnsupportedRequest (not a POST, no command, a command that does not decode to UTF-8,
// a body of another kind) or kBodyNotJson.
Result<SchemeCall> read_scheme_call(const SchemeRequest& request);

}  // namespace quellon::bridge
