#include "update/client/endpoint.h"

#include "common/ascii.h"

#include <curl/curl.h>

#include <memory>

namespace quellon::update {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
}

// The scheme as a URL parser reads it: a letter, then letters, digits, "+", "-" or ".", before
// ":"; lower-cased. Empty when the text has none. Placeholders may sit anywhere after it, so
// nothing else is parsed here.
std::string scheme_of(std::string_view url) {
  std::string scheme;
  for (char c : url) {
    if (c == ':') return scheme;
    const char l = ascii_lower(c);
    const bool letter = l >= 'a' && l <= 'z';
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!letter && !(other && !scheme.empty())) return {};
    scheme += l;
  }
  return {};
}

}  // namespace

Status<> check_endpoints_secure(const std::vector<std::string>& endpoints) {
  for (const auto& endpoint : endpoints)
    if (scheme_of(endpoint) != "https") return fail(std::string(kInsecureEndpointMessage));
  return Ok{};
}

std::string encode_version_for_url(std::string_view version) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : version) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || b == '+' || b >= 0x80) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

std::string expand_endpoint(std::string_view endpoint, std::string_view current_version,
                            const Machine& machine) {
  const std::string version = encode_version_for_url(current_version);
  const std::pair<std::string, std::string_view> values[] = {
      {"current_version", version},
      {"target", machine.target},
      {"arch", machine.arch},
      {"bundle_type", machine.installer_kind},
  };
  std::string url(endpoint);
  for (const auto& [name, value] : values) replace_all(url, "%7B%7B" + name + "%7D%7D", value);
  for (const auto& [name, value] : values) replace_all(url, "{{" + name + "}}", value);
  return url;
}

// curl's own parser: what it accepts is exactly what it will request. Spaces and the like are
// percent-encoded on the way in, as a browser would.
Result<std::string> parse_url(std::string_view text) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  if (!url) return fail("out of memory");
  const std::string input(text);
  if (CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, input.c_str(),
                                  CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE);
      rc != CURLUE_OK)
    return fail("invalid URL `" + input + "`: " + curl_url_strerror(rc));
  char* normalised = nullptr;
  if (CURLUcode rc = curl_url_get(url.get(), CURLUPART_URL, &normalised, 0); rc != CURLUE_OK)
    return fail("invalid URL `" + input + "`: " + curl_url_strerror(rc));
  std::string out(normalised);
  curl_free(normalised);
  return out;
}

}  // namespace quellon::update
