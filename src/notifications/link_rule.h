#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quellon::notifications {

// The path a notification link takes the page to: an in-app path as it is, or the path, query
// and fragment of an https URL on the office host (or its "www." form). nullopt rejects the
// link.
std::optional<std::string> in_app_link(std::string_view link, std::string_view office_host);

// Where a notification without a usable link takes the page.
inline constexpr std::string_view kDefaultLink = "/notifications";

}  // namespace quellon::notifications
