/*
 * Reduces a version to one spelling, so that differently written versions can be compared as text.
 */
#include "release_version.h"

#include <algorithm>

#include "update/install/semver.h"

namespace quellon::release {

Result<std::string> normalised_version(std::string_view text) {
  // Empty or all-"v" text finds npos; the clamp keeps remove_prefix within bounds.
  text.remove_prefix(std::min(text.find_first_not_of('v'), text.size()));
  auto version = update::parse_semver(text);
  if (!version.ok()) return version.failure();
  return update::to_string(*version);
}

}  // namespace quellon::release
