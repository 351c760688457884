#pragma once

#include <optional>
#include <string_view>

#include "common/result.h"

namespace quellon::update {

// The text after "version:" in the first TAB-separated field of the trusted comment that begins
// with it; none when no field does.
std::optional<std::string_view> signed_version(std::string_view trusted_comment);

// Fails when the trusted comment names a version other than the one the endpoint offered. A
// comment without a version is accepted: signed versions are not required in this build.
Status<> check_signed_version(std::string_view trusted_comment, std::string_view offered_version);

}  // namespace quellon::update
