#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quellon::downloads {

// The longest file name the usual Linux file systems take, in bytes.
inline constexpr size_t kMaxNameBytes = 255;
// The name of a download whose suggested name leaves nothing usable.
inline constexpr std::string_view kFallbackName = "download";

// The suggested name as a file name of its own in the download folder: path separators become
// "_", control, bidirectional-formatting and invalid UTF-8 sequences are dropped, leading dots
// and surrounding white space go, and the result is cut to kMaxNameBytes on a character boundary,
// keeping the extension. kFallbackName when nothing is left.
std::string safe_file_name(std::string_view suggested);

// The n-th alternative of a safe name: "report.xlsx", "report (1).xlsx", "report (2).xlsx"...
// (n = 0 is the name itself), still within kMaxNameBytes.
std::string numbered_file_name(std::string_view name, unsigned n);

}  // namespace quellon::downloads
