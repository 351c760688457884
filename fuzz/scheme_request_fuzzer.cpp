// A request to the bridge's URL scheme, on any bytes: the method, path, content type and Origin
// header are the input's first four lines, the body the rest.
//
// Properties: nothing the page sends ends the shell; a request that is read is a POST whose
// command is valid UTF-8, so every answer that names it can be written as JSON; a byte body
// arrives unchanged; a request is credited only to the committed document's own origin.
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/committed_documents.h"
#include "bridge/scheme_request.h"
#include "common/utf8.h"
#include "config/access_policy.h"
#include "fuzz_support.h"

namespace {

using namespace quellon;

std::string_view next_line(std::string_view& input) {
  const size_t end = input.find('\n');
  const std::string_view line = input.substr(0, end);
  input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzz::as_text(data, size);
  bridge::SchemeRequest request;
  request.method = next_line(input);
  request.path = next_line(input);
  request.content_type = next_line(input);
  const std::string_view origin = next_line(input);
  request.body = input;

  const auto call = bridge::read_scheme_call(request);
  if (call.ok()) {
    FUZZ_CHECK(request.method == "POST" && request.path.starts_with('/'));
    FUZZ_CHECK(!call->command.empty() && is_valid_utf8(call->command));
    (void)Json(config::refusal_text(call->command)).dump();
    (void)call->args.dump();
    if (request.content_type == "application/octet-stream")
      FUZZ_CHECK(static_cast<const std::vector<uint8_t>&>(call->args.get_binary()) ==
                 std::vector<uint8_t>(request.body.begin(), request.body.end()));
  } else {
    FUZZ_CHECK(call.error() == bridge::kUnsupportedRequest || call.error() == bridge::kBodyNotJson);
  }

  bridge::CommittedDocuments documents(
      []() -> Result<std::string> { return std::string("token"); });
  documents.commit("main", "http://localhost:3002/");
  const auto caller = documents.credit("main", "token", origin);
  if (!caller.origin.scheme.empty())
    FUZZ_CHECK(caller.origin == *bridge::origin_of_url("http://localhost:3002"));
  return 0;
}
