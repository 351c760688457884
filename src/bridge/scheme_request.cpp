/*
 * Turns a raw scheme request into a command name and arguments, choosing by content type how to
 * read the body and refusing whatever does not fit.
 */
#include "bridge/scheme_request.h"

#include "common/utf8.h"
#include "url/percent_encode.h"

namespace quellon::bridge {

Result<SchemeCall> read_scheme_call(const SchemeRequest& request) {
  // The size test comes before the index and also rejects a bare "/", which names no command.
  if (request.method != "POST" || request.path.size() < 2 || request.path[0] != '/')
    return fail(std::string(kUnsupportedRequest));
  SchemeCall call;
  // Decoding can yield any byte, so the UTF-8 check has to follow it.
  call.command = url::percent_decode(request.path.substr(1));
  // The name comes back in answers, which are JSON text.
  if (!is_valid_utf8(call.command)) return fail(std::string(kUnsupportedRequest));

  if (request.content_type == "application/octet-stream") {
    call.args = Json::binary(std::vector<uint8_t>(request.body.begin(), request.body.end()));
  } else if (request.content_type.empty() || request.content_type == "application/json") {
    // An empty body is not valid JSON, so it is taken as a call without arguments instead of
    // reaching the parser.
    if (request.body.empty()) {
      call.args = Json::object();
    } else {
      auto parsed = parse_json(request.body);
      if (!parsed.ok()) return fail(std::string(kBodyNotJson));
      call.args = std::move(*parsed);
    }
  } else {
    return fail(std::string(kUnsupportedRequest));
  }
  return call;
}

}  // namespace quellon::bridge
