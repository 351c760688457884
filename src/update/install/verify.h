#pragma once

#include <string_view>

#include "common/result.h"

namespace quellon::update {

// Verifies a downloaded update archive before anything on disk changes. `pubkey_setting` and
// `signature_text` are base64 of the minisign public-key and signature files; `offered_version`
// is the version the endpoint announced, which the trusted comment may pin.
Status<> verify_update(std::string_view archive, std::string_view pubkey_setting,
                       std::string_view signature_text, std::string_view offered_version);

}  // namespace quellon::update
