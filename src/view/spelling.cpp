/*
 * Picks the spell-check languages from the locale and hands out the embedded focus script.
 */
#include "view/spelling.h"

#include <algorithm>

namespace quellon::embedded {
extern const std::string_view first_text_field_js;
}  // namespace quellon::embedded

namespace quellon::view {

std::vector<std::string> spelling_languages(std::string_view locale) {
  std::vector<std::string> languages = {"fa_IR", "en_US"};
  // Without a "." or "@" the search gives npos, which keeps the whole locale.
  std::string_view tag = locale.substr(0, locale.find_first_of(".@"));
  if (tag.empty() || tag == "C" || tag == "POSIX") return languages;
  // Keeps "en_US.UTF-8" from listing en_US twice.
  if (std::find(languages.begin(), languages.end(), tag) == languages.end())
    languages.emplace_back(tag);
  return languages;
}

std::string_view first_text_field_script() {
  return embedded::first_text_field_js;
}

}  // namespace quellon::view
