/*
 * Returns the version text that the build supplies as QUELLON_BUILD_VERSION.
 */
#include "config/build_version.h"

namespace quellon::config {

std::string_view build_version() {
  return QUELLON_BUILD_VERSION;
}

}  // namespace quellon::config
