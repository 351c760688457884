/*
 * Ties an update to the version named in its signature's trusted comment. signed_version cuts the
 * version text out of the comment, check_signed_version holds it against the offered version, and
 * check_newer_version orders a version against the running one. Versions are compared through
 * parse_semver after leading v letters are dropped.
 */
#include "update/install/signed_version.h"

#include <algorithm>
#include <string>

#include "update/install/semver.h"

namespace quellon::update {
namespace {

constexpr std::string_view kVersionField = "version:";

// Drops every leading v, so vv1.2.3 gives 1.2.3; text made only of v gives an empty view, as min()
// caps npos at the length.
std::string_view strip_leading_v(std::string_view text) {
  return text.substr(std::min(text.find_first_not_of('v'), text.size()));
}

bool same_version(std::string_view signed_text, std::string_view offered) {
  const auto signed_semver = parse_semver(strip_leading_v(signed_text));
  const auto offered_semver = parse_semver(strip_leading_v(offered));
  if (signed_semver.ok() && offered_semver.ok()) return *signed_semver == *offered_semver;
  // If either side does not parse, only identical text matches, with any leading v counting.
  return signed_text == offered;
}

}  // namespace

std::optional<std::string_view> signed_version(std::string_view trusted_comment) {
  while (true) {
    const size_t end = trusted_comment.find('\t');
    const std::string_view field = trusted_comment.substr(0, end);
    if (field.starts_with(kVersionField)) return field.substr(kVersionField.size());
    if (end == std::string_view::npos) return std::nullopt;
    trusted_comment.remove_prefix(end + 1);
  }
}

Status<> check_signed_version(std::string_view trusted_comment, std::string_view offered_version) {
  const auto signed_text = signed_version(trusted_comment);
  if (!signed_text) return fail("The update is not signed for a version; it is not installed.");
  if (same_version(*signed_text, offered_version)) return Ok{};
  return fail("The update was signed for version " + std::string(*signed_text) +
              " but the update endpoint announced version " + std::string(offered_version) +
              ". The endpoint response may have been tampered with to force installing a "
              "different release.");
}

Status<> check_newer_version(std::string_view version, std::string_view current_version) {
  const auto update = parse_semver(strip_leading_v(version));
  const auto current = parse_semver(strip_leading_v(current_version));
  // Build metadata takes part in the order, so 1.2.3+2 counts as newer than 1.2.3+1, and an equal
  // version fails.
  if (update.ok() && current.ok() && *update > *current) return Ok{};
  return fail("The update is signed for version " + std::string(version) +
              ", which is not newer than this version (" + std::string(current_version) +
              "); it is not installed.");
}

}  // namespace quellon::update
