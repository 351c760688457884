#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"
#include "update/client/http_client.h"

namespace quellon::update {

// Payload of "desktop-update-progress".
struct UpdateProgress {
  std::uint64_t downloaded = 0;        // bytes so far, saturating
  std::optional<std::uint64_t> total;  // Content-Length, when it reads as a number

  bool operator==(const UpdateProgress&) const = default;
};

Json update_progress_json(const UpdateProgress& progress);

// Content-Length as a number: visible ASCII only, an optional leading "+", then decimal digits
// that fit 64 bits. Anything else is no length at all.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

// The standard reason phrase of an HTTP status, or "<unknown status code>".
std::string_view status_reason_phrase(int status);

using ProgressHandler = std::function<void(const UpdateProgress&)>;

// Downloads the update archive into memory, reporting progress once per received piece (before
// the piece is kept). Nothing is written to disk.
Result<std::string> download_update(const HttpClient& http, const std::string& url,
                                    const ProgressHandler& on_progress);

}  // namespace quellon::update
