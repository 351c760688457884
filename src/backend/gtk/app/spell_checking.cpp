#include "backend/gtk/app/spell_checking.h"

#include <clocale>
#include <string>
#include <vector>

#include "backend/gtk/glib/main_thread.h"
#include "common/log.h"
#include "view/spelling.h"

namespace quellon::backend {
namespace {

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

void on_load_changed(WebKitWebView* webview, WebKitLoadEvent event, gpointer context) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(webview, reinterpret_cast<gpointer>(on_load_changed),
                                       context);
  // Once the page's own load-finished work has run.
  run_when_idle([context] { enable_spell_checking(WEBKIT_WEB_CONTEXT(context)); }, G_PRIORITY_LOW);
}

}  // namespace

void enable_spell_checking_after_first_load(WebKitWebView* webview, WebKitWebContext* context) {
  g_signal_connect(webview, "load-changed", G_CALLBACK(on_load_changed), context);
}

}  // namespace quellon::backend
