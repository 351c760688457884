#pragma once

#include <nlohmann/json.hpp>

namespace quellon {
// Key order matters on the page interface and in the files the shell writes.
using Json = nlohmann::ordered_json;
}  // namespace quellon
