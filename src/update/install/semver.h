#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace quellon::update {

// A semantic version as published by the update endpoint and as signed into trusted comments.
struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers after "-"
  std::vector<std::string> build;        // dot-separated identifiers after "+"

  bool operator==(const SemVer&) const = default;
};

// Parses the standard grammar: MAJOR.MINOR.PATCH[-PRE][+BUILD], no leading "v", no spaces.
Result<SemVer> parse_semver(std::string_view text);

std::string to_string(const SemVer& version);

// Precedence (major, minor, patch, then pre-release, where a release ranks above its
// pre-releases), with build metadata compared the same way as the final tie-break. The result is
// a total order that agrees with ==.
std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);

}  // namespace quellon::update
