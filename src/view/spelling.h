#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quellon::view {

// The languages to check spelling in: Persian and English always, and the language of the
// user's locale ("de_DE.UTF-8@euro" gives "de_DE"); the engine keeps those it has dictionaries
// for.
std::vector<std::string> spelling_languages(std::string_view locale);

}  // namespace quellon::view
