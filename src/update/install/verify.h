#pragma once

#include <string_view>

#include "common/result.h"

namespace quellon::update {

// Verifies a release archive: `pubkey_setting` and `signature_text` are base64 of the minisign
// public-key and signature files, and the signature's trusted comment must name
// `offered_version`, the version the endpoint announces.
Status<> verify_release(std::string_view archive, std::string_view pubkey_setting,
                        std::string_view signature_text, std::string_view offered_version);

// Verifies a downloaded update before anything on disk changes: a verified release whose version
// is newer than `current_version`, the running build's.
Status<> verify_update(std::string_view archive, std::string_view pubkey_setting,
                       std::string_view signature_text, std::string_view offered_version,
                       std::string_view current_version);

}  // namespace quellon::update
