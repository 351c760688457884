#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quellon::view {

// The languages to check spelling in: Persian and English always, and the language of the
// user's locale ("de_DE.UTF-8@euro" gives "de_DE"); the engine keeps those it has dictionaries
// for.
std::vector<std::string> spelling_languages(std::string_view locale);

// A document-start script, run in the script world kSpellingWorld, that posts once to the
// channel kFirstTextFieldChannel when a field the user types words into (a text input, a
// textarea, editable content; spell checking not turned off) first takes the focus.
inline constexpr std::string_view kSpellingWorld = "quellon-spelling";
inline constexpr std::string_view kFirstTextFieldChannel = "quellonFirstTextField";
std::string_view first_text_field_script();

}  // namespace quellon::view
