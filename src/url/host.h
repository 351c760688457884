#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quellon::url {

enum class HostKind {
  Domain,  // ASCII, lower case, after domain-to-ASCII
  IPv4,
  IPv6,
  Opaque,  // a non-special URL's host, percent-encoded
  Empty,   // the empty host, e.g. of "file:///"
};

// A parsed host with its serialisation ("[...]" around an IPv6 address).
struct Host {
  HostKind kind;
  std::string text;
};

// The host parser: `input` is the host part of a URL (UTF-8, tabs and newlines removed).
// `is_opaque` is true for URLs with a non-special scheme. nullopt is a failure.
std::optional<Host> parse_host(std::string_view input, bool is_opaque);

// UTS #46 ToASCII under the URL Standard's flags; nullopt on failure or an empty result.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace quellon::url
