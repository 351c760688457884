#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "config/build_config.h"

namespace quellon::config {

// The link opener's page operation (contract::kOpenerOpenUrl) is granted for links the page opens
// in a new window; the operation itself refuses every protocol outside these.
inline constexpr std::array<std::string_view, 4> kOpenerProtocols = {
    "http:", "https:", "mailto:", "tel:"};

// An origin as scheme, host and port; `port` empty means the scheme's default port.
struct Origin {
  std::string scheme;
  std::string host;
  std::optional<uint16_t> port;

  uint16_t effective_port() const;
  bool operator==(const Origin& other) const;
};

// Where a request comes from: the shell's own local content, or a remote document's origin. The
// default value is a caller the transport could not place, which no grant matches.
struct CallerContext {
  bool local = false;
  Origin origin;
};

struct Permission {
  std::string identifier;
  std::vector<std::string> allowed;
  std::vector<std::string> denied;
};

struct Grant {
  std::string window_pattern;
  std::vector<std::string> webview_patterns;
  bool local = false;  // execution context: local content ...
  Origin remote;       // ... or this remote origin (any path, query, fragment)
};

struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  bool local = true;
  std::vector<Origin> remotes;
  std::vector<std::string> permissions;
};

// Parses "scheme://host[:port]" as the configuration writes its origins.
Result<Origin> parse_origin_text(std::string_view text);

// Glob match: `*` any run, `?` one character.
bool glob_match(std::string_view pattern, std::string_view text);

std::string refusal_text(std::string_view command);

class AccessPolicy {
 public:
  // Grants `commands` (the router's table), the event operations and the link opener.
  static AccessPolicy make(const BuildConfig& config, std::span<const std::string_view> commands);

  // Allowed: the grants that matched. Refused: "Command {} not allowed by ACL".
  Result<std::vector<Grant>> check(std::string_view command, std::string_view window,
                                   std::string_view webview, const CallerContext& caller) const;

  const std::vector<Permission>& permissions() const { return permissions_; }
  const Capability& capability() const { return capability_; }
  const std::map<std::string, std::vector<Grant>, std::less<>>& table() const { return table_; }

 private:
  std::vector<Permission> permissions_;
  Capability capability_;
  std::map<std::string, std::vector<Grant>, std::less<>> table_;
  std::map<std::string, std::vector<Grant>, std::less<>> denied_;
};

}  // namespace quellon::config
