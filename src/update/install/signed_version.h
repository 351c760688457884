#pragma once

#include <optional>
#include <string_view>

#include "common/result.h"

namespace quellon::update {

// The text after "version:" in the first TAB-separated field of the trusted comment that begins
// with it; none when no field does.
std::optional<std::string_view> signed_version(std::string_view trusted_comment);

// Fails unless the trusted comment names a version and it is the one the endpoint offered.
Status<> check_signed_version(std::string_view trusted_comment, std::string_view offered_version);

// Fails unless `version` is newer than `current_version` (the running build's): an update never
// goes back, nor to a version that cannot be compared.
Status<> check_newer_version(std::string_view version, std::string_view current_version);

}  // namespace quellon::update
