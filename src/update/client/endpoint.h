#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "update/client/machine.h"

namespace quellon::update {

inline constexpr std::string_view kInsecureEndpointMessage =
    "The configured updater endpoint must use a secure protocol like `https`.";
inline constexpr std::string_view kNoEndpointsMessage = "Updater does not have any endpoints set.";

// Refuses the settings unless every endpoint uses https; checked once, when the updater is set up.
Status<> check_endpoints_secure(const std::vector<std::string>& endpoints);

// Percent-encodes the bytes 0x00-0x1F, 0x7F, "+" and 0x80-0xFF as %XX (upper-case hex).
std::string encode_version_for_url(std::string_view version);

// Fills the placeholders {{current_version}}, {{target}}, {{arch}} and {{bundle_type}}, in their
// percent-encoded form first, then in plain form.
std::string expand_endpoint(std::string_view endpoint, std::string_view current_version,
                            const Machine& machine);

// Parses an absolute URL and returns its normalised text, or the URL parser's message.
Result<std::string> parse_url(std::string_view text);

}  // namespace quellon::update
