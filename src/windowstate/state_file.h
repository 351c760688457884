#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "windowstate/window_state_record.h"

namespace quellon::windowstate {

inline constexpr std::string_view kStateFileName = ".window-state.json";

// Reads the state file's text: one object of label -> record, every record with all ten keys in
// their types and ranges. Any flaw rejects the whole file.
std::optional<StateCache> parse_state_file(std::string_view text);

// The file's text: the ten keys in their fixed order, two spaces of indentation, ": " between
// key and value, no final newline.
std::string serialise_state_file(const StateCache& cache);

}  // namespace quellon::windowstate
