#include "backend/gtk/app/spell_checking.h"

#include <clocale>
#include <string>
#include <vector>

#include "common/log.h"
#include "view/spelling.h"

namespace quellon::backend {

void enable_spell_checking(WebKitWebContext* context) {
  const char* locale = std::setlocale(LC_MESSAGES, nullptr);
  std::vector<std::string> wanted = view::spelling_languages(locale ? locale : "");
  std::vector<const char*> names;
  for (const auto& language : wanted) names.push_back(language.c_str());
  names.push_back(nullptr);
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  webkit_web_context_set_spell_checking_languages(context, names.data());

  // The engine keeps only the languages it found dictionaries for.
  std::string found;
  if (const gchar* const* kept = webkit_web_context_get_spell_checking_languages(context))
    for (; *kept; ++kept) found += std::string(found.empty() ? "" : " ") + *kept;
  if (found.empty())
    log::warning(QUELLON_LOG_DOMAIN, "no spelling dictionary found: spell checking is off");
  else
    log::debug(QUELLON_LOG_DOMAIN, [&] { return "spell checking in " + found; });
}

}  // namespace quellon::backend
