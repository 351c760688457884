#include "common/json.h"

#include <string>

namespace quellon {

Result<Json> parse_json(std::string_view text) {
  bool too_deep = false;
  // A container that opens at the limit is skipped (not built) and the text refused.
  const Json::parser_callback_t limit_depth = [&too_deep](int depth, Json::parse_event_t event,
                                                          Json&) {
    if (depth < kMaxJsonDepth) return true;
    if (event != Json::parse_event_t::object_start && event != Json::parse_event_t::array_start)
      return true;
    too_deep = true;
    return false;
  };
  Json value;
  try {
    value = Json::parse(text, limit_depth);
  } catch (const Json::exception& e) {
    // A syntax error or a number too large for a double. Drop the library's
    // "[json.exception.<kind>.N] " tag; the rest names the fault.
    std::string message = e.what();
    if (const auto end = message.find("] ");
        message.starts_with("[json") && end != std::string::npos)
      message.erase(0, end + 2);
    return fail(message);
  }
  if (too_deep)
    return fail("the JSON text nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  return value;
}

}  // namespace quellon
