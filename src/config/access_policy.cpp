/*
 * Decides whether a caller may run a named operation. make() turns the command list into allow and
 * deny permissions, names the granted ones in one capability, and expands that into two maps from
 * operation name to grants. check() then looks a request up in those maps, the denials first, and
 * grant_matches() compares each grant with the window, webview and calling origin. Configured
 * origins pass through parse_origin_text, so callers' origins must be split the same way to
 * compare equal.
 */
#include "config/access_policy.h"

#include <charconv>

#include "contract/event_names.h"
#include "contract/operation_names.h"

namespace quellon::config {

uint16_t Origin::effective_port() const {
  if (port) return *port;
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  // An unlisted scheme without a port gives 0, so two such origins still compare equal when scheme
  // and host agree.
  return 0;
}

bool Origin::operator==(const Origin& other) const {
  return scheme == other.scheme && host == other.host && effective_port() == other.effective_port();
}

Result<Origin> parse_origin_text(std::string_view text) {
  auto sep = text.find("://");
  if (sep == std::string_view::npos || sep == 0) return fail("origin without a scheme");
  Origin origin{std::string(text.substr(0, sep)), std::string(text.substr(sep + 3)), {}};
  auto colon = origin.host.rfind(':');
  // A ']' after the last colon means the colon belongs to a bracketed IPv6 address: "[::1]" stays
  // whole, while "[::1]:8080" splits before 8080.
  if (colon != std::string::npos && origin.host.find(']', colon) == std::string::npos) {
    std::string_view digits = std::string_view(origin.host).substr(colon + 1);
    uint16_t port = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // The digits must be used up to the end and fit 16 bits, so "a:", "a:80/" and "a:70000" all
    // fail.
    if (ec != std::errc() || end != digits.data() + digits.size()) return fail("bad origin port");
    origin.port = port;
    origin.host.resize(colon);
  }
  if (origin.host.empty()) return fail("origin without a host");
  return origin;
}

// Walks both strings once and remembers only the latest '*'. On a mismatch that star takes one
// more character and matching resumes behind it: for "a*c" and "abcc" the star first takes
// nothing, then "b", then "bc", and the final 'c' matches.
bool glob_match(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string refusal_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

AccessPolicy AccessPolicy::make(const BuildConfig& config,
                                std::span<const std::string_view> commands) {
  AccessPolicy policy;
  for (std::string_view name : commands) {
    policy.permissions_.push_back({"allow-" + std::string(name), {std::string(name)}, {}});
    policy.permissions_.push_back({"deny-" + std::string(name), {}, {std::string(name)}});
  }

  policy.capability_ = {
      .identifier = "default",
      .windows = {config.main_window.label},
      .local = true,
      .remotes = {parse_origin_text(config.origins.production_frontend).value(),
                  parse_origin_text(config.origins.development_frontend).value()},
      .permissions = {},
  };
  // The capability holds identifiers, not commands: a command is granted only through the
  // identifier listed here.
  for (std::string_view name : commands)
    policy.capability_.permissions.push_back("allow-" + std::string(name));
  for (std::string_view op : contract::kEventOperations)
    policy.capability_.permissions.emplace_back(op);
  policy.capability_.permissions.emplace_back(contract::kOpenerOpenUrl);

  // Expand the capability: every granted operation gets one grant per context, local first.
  auto grants_for = [&](const Capability& cap) {
    // One window, local content and two remotes give three grants: local, production, development.
    // The webview patterns stay empty, so the window label alone selects the target.
    std::vector<Grant> grants;
    for (const auto& window : cap.windows) {
      if (cap.local) grants.push_back({window, {}, true, {}});
      for (const auto& remote : cap.remotes) grants.push_back({window, {}, false, remote});
    }
    return grants;
  };
  for (const auto& permission_id : policy.capability_.permissions) {
    const Permission* permission = nullptr;
    // The pointer stays valid because permissions_ no longer grows at this point.
    for (const auto& candidate : policy.permissions_)
      if (candidate.identifier == permission_id) permission = &candidate;
    if (!permission) {  // a platform operation names itself
      policy.table_[permission_id] = grants_for(policy.capability_);
      continue;
    }
    // Assignment rather than appending keeps a command listed twice from collecting its grants
    // twice.
    for (const auto& command : permission->allowed)
      policy.table_[command] = grants_for(policy.capability_);
    for (const auto& command : permission->denied)
      policy.denied_[command] = grants_for(policy.capability_);
  }
  return policy;
}

namespace {

// Either the window or one webview pattern has to match, and then the context as well. A default
// CallerContext fails both branches: it is not local, and its empty origin equals no parsed one,
// since parsing demands a scheme and a host.
bool grant_matches(const Grant& grant, std::string_view window, std::string_view webview,
                   const CallerContext& caller) {
  bool target = glob_match(grant.window_pattern, window);
  for (const auto& pattern : grant.webview_patterns)
    target = target || glob_match(pattern, webview);
  if (!target) return false;
  if (grant.local) return caller.local;
  return !caller.local && grant.remote == caller.origin;
}

}  // namespace

Result<std::vector<Grant>> AccessPolicy::check(std::string_view command, std::string_view window,
                                               std::string_view webview,
                                               const CallerContext& caller) const {
  // A matching denial wins over any grant; one for another window or origin falls through to the
  // table.
  if (auto denied = denied_.find(command); denied != denied_.end()) {
    for (const auto& grant : denied->second)
      if (grant_matches(grant, window, webview, caller)) return fail(refusal_text(command));
  }
  auto entry = table_.find(command);
  if (entry == table_.end()) return fail(refusal_text(command));
  std::vector<Grant> matched;
  // Collects every matching grant instead of stopping at the first, because the caller receives
  // the list.
  for (const auto& grant : entry->second)
    if (grant_matches(grant, window, webview, caller)) matched.push_back(grant);
  if (matched.empty()) return fail(refusal_text(command));
  return matched;
}

}  // namespace quellon::config
