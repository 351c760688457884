/*
 * Decides whether a URL may leave the shell and, if so, passes it to the launcher. The check
 * stands alone so that other callers can apply the same rule without opening anything; the opening
 * function runs it first and reports its error through the same callback as a launch failure.
 */
#include "commands/open_external_url.h"

#include <array>
#include <string>

#include "common/ascii.h"
#include "url/url.h"

namespace quellon::commands {
namespace {

// Schemes handed to their system handler without looking at the rest of the URL.
constexpr std::array<std::string_view, 10> kOpaqueSchemes = {
    "geo", "mailto", "comgooglemaps", "gmeet", "tel", "sms", "tg", "maps", "waze", "whatsapp"};

// `scheme` is compared exactly, in lower case and without the colon.
bool is_opaque_allowed(std::string_view scheme) {
  for (std::string_view allowed : kOpaqueSchemes)
    if (scheme == allowed) return true;
  return false;
}

// The host without trailing dots, ASCII letters lower-cased.
std::string comparable_host(std::string host) {
  while (!host.empty() && host.back() == '.') host.pop_back();
  // Without this, "Example.COM." would not match "example.com" although both name the same host.
  return ascii_lower(host);
}

// The character before the suffix must be a dot: for "example.com", "shop.example.com" matches,
// while "myexample.com" has a "y" there and does not. `domain` is compared as given, so it must be
// lower-case with no trailing dot.
bool is_on_domain(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  return host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

}  // namespace

Result<std::string, CommandError> allowed_external_url(std::string_view text,
                                                       std::string_view product_domain) {
  const auto url = url::parse(text);
  if (!url) return fail(CommandError::invalid_url());

  const std::string& scheme = url->scheme();
  if (scheme == "http" || scheme == "https") {
    const auto host = url->host_text();
    if (!host) return fail(CommandError::invalid_url());
    if (is_on_domain(comparable_host(*host), product_domain))
      return fail(CommandError::invalid_url());
  } else if (!is_opaque_allowed(scheme)) {
    return fail(CommandError::unsupported_url());
  }
  return url->href();
}

void open_external_url(std::string_view text, std::string_view product_domain,
                       platform::UrlLauncher& launcher,
                       std::function<void(Result<Json, CommandError>)> done) {
  auto url = allowed_external_url(text, product_domain);
  // A refused URL never reaches the launcher, and `done` runs before this function returns.
  if (!url.ok()) return done(fail(url.error()));
  launcher.open(*url, [done = std::move(done)](const Status<>& opened) {
    if (!opened.ok()) return done(fail(CommandError::open_url_failed()));
    done(Json(nullptr));
  });
}

}  // namespace quellon::commands
