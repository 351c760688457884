#include "notifications/link_rule.h"

#include "notifications/text.h"
#include "url/url.h"

namespace quellon::notifications {
namespace {

// C0 controls, DEL and the C1 controls (U+0080..U+009F, encoded as C2 80..C2 9F).
bool has_control_character(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c <= 0x1F || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

bool is_in_app_path(std::string_view text) {
  return text.starts_with('/') && !text.starts_with("//");
}

}  // namespace

std::optional<std::string> in_app_link(std::string_view link, std::string_view office_host) {
  const std::string text = trim_white_space(link);
  if (text.empty()) return std::nullopt;
  if (text.find('\\') != std::string::npos) return std::nullopt;
  if (has_control_character(text)) return std::nullopt;
  if (is_in_app_path(text)) return text;

  const auto url = url::parse(text);
  if (!url || url->scheme() != "https") return std::nullopt;
  const auto host = url->host_text();
  if (!host || (*host != office_host && *host != "www." + std::string(office_host)))
    return std::nullopt;

  std::string result = url->pathname();
  if (url->query()) result += "?" + *url->query();
  if (url->fragment()) result += "#" + *url->fragment();
  // "https://office.quellon.com//evil.example/" has the path "//evil.example/", which a page
  // reads as another site; the rule's own output must pass the rule again unchanged.
  if (!is_in_app_path(result)) return std::nullopt;
  return result;
}

}  // namespace quellon::notifications
