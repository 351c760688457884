#pragma once

#include <string_view>

#include "config/build_config.h"

namespace quellon::config {

// Reading the clipboard (navigator.clipboard, after a user gesture) is granted to the product's
// frontend origins only: elsewhere a page could read what the user copied from other programs.
// `page_origin` is "scheme://host[:port]".
bool clipboard_read_granted(const BuildConfig& config, std::string_view page_origin);

}  // namespace quellon::config
