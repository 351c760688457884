// The URL parser on any bytes: alone, and (split at the first line feed) a reference resolved
// against a base. Whatever parses must serialise to printable ASCII that parses back to itself.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "url/url.h"

namespace {

using quellon::url::Url;

void check_serialisation(const Url& url) {
  const std::string href = url.href();
  for (char c : href) FUZZ_CHECK(c >= 0x20 && c <= 0x7E);
  const auto again = quellon::url::parse(href);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->href() == href);
  FUZZ_CHECK(again->origin() == url.origin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = quellon::fuzz::as_text(data, size);
  if (const auto url = quellon::url::parse(input)) check_serialisation(*url);

  const size_t newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  const auto base = quellon::url::parse(input.substr(0, newline));
  if (!base) return 0;
  if (const auto url = quellon::url::parse(input.substr(newline + 1), &*base))
    check_serialisation(*url);
  return 0;
}
