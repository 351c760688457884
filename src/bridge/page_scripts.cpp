/*
 * Builds the JavaScript that runs in the page and the text of replies sent to it. The bridge
 * script is a template whose markers are filled in at run time, and the event and token scripts
 * call the object it is expected to have set up, doing nothing where that object is absent.
 */
#include "bridge/page_scripts.h"

#include "common/json.h"

namespace quellon::embedded {
// A const variable has internal linkage by default; `extern` lets these names refer to definitions
// in another translation unit.
extern const std::string_view bridge_js;
extern const std::string_view notification_js;
extern const std::string_view link_opener_js;
}  // namespace quellon::embedded

namespace quellon::bridge {
namespace {

// Replaces the first occurrence only, and leaves the text unchanged when the marker is absent.
void replace_once(std::string& text, std::string_view marker, std::string_view value) {
  auto at = text.find(marker);
  if (at != std::string::npos) text.replace(at, marker.size(), value);
}

}  // namespace

std::string bridge_script(std::string_view invoke_key) {
  std::string script(embedded::bridge_js);
  // The Z85 alphabet has no quote or backslash, so the key needs no escaping.
  replace_once(script, "@INVOKE_KEY@", invoke_key);
  replace_once(script, "@SCHEME_BASE@", kSchemeBase);
  replace_once(script, "@CHANNEL@", kMessageChannel);
  return script;
}

std::string_view notification_script() {
  return embedded::notification_js;
}
std::string_view link_opener_script() {
  return embedded::link_opener_js;
}

// `payload_json` and `listeners_json` are pasted in as they stand, so both must already be
// serialised; only the event name is quoted here.
std::string event_dispatch_script(std::string_view event, const std::string& payload_json,
                                  const std::string& listeners_json) {
  return "window.__QUELLON_BRIDGE__ && window.__QUELLON_BRIDGE__.event({event: " +
         Json(std::string(event)).dump() + ", payload: " + payload_json + "}, " + listeners_json +
         ");";
}

std::string document_token_script(std::string_view token) {
  return "window.__QUELLON_BRIDGE__ && window.__QUELLON_BRIDGE__.document(" +
         Json(std::string(token)).dump() + ");";
}

std::string json_text(const Json& body) {
  return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string channel_answer(const Answer& answer) {
  return (answer.ok ? "+" : "-") + json_text(answer.body);
}

}  // namespace quellon::bridge
