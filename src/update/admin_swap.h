#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quellon::update {

// The swap helper's file name; it ships in the application directory beside the executable.
inline constexpr std::string_view kSwapHelperName = "quellon-swap-helper";

// Wraps `value` in single quotes for /bin/sh, writing each ' inside as '\''.
std::string shell_quote(std::string_view value);

// The shell command that, run as administrator, gives `new_app` the owner and group of
// `installed`, exchanges the two with the swap helper and removes the old app; where the exchange
// is not possible it moves the installed app to `backup`, the new one into place, and puts the
// backup back if that fails (exit 1). A failed change of owner stops it before anything moves.
std::string admin_swap_command(const std::filesystem::path& helper,
                               const std::filesystem::path& new_app,
                               const std::filesystem::path& installed,
                               const std::filesystem::path& backup);

}  // namespace quellon::update
