/*
 * Turns spell checking on at once but puts off reading dictionaries until a page script reports a
 * text field. The script and its message channel share a script world, and the message handler
 * hands the web context to read_dictionaries, which does its work once per context and logs the
 * languages found.
 */
#include "backend/gtk/app/spell_checking.h"

#include <clocale>
#include <memory>
#include <string>
#include <vector>

#include "backend/gtk/glib/glib_ptr.h"
#include "common/log.h"
#include "view/spelling.h"

namespace quellon::backend {
namespace {

constexpr const char* kDictionariesRead = "quellon-spelling-dictionaries-read";

void read_dictionaries(WebKitWebContext* context) {
  // The mark sits on the context, so later messages return here. It is set before the read, so a
  // read that finds no dictionary is not repeated.
  if (g_object_get_data(G_OBJECT(context), kDictionariesRead)) return;
  g_object_set_data(G_OBJECT(context), kDictionariesRead, GINT_TO_POINTER(TRUE));
  // A null locale only queries the current setting.
  const char* locale = std::setlocale(LC_MESSAGES, nullptr);
  std::vector<std::string> wanted = view::spelling_languages(locale ? locale : "");
  std::vector<const char*> names;
  for (const auto& language : wanted) names.push_back(language.c_str());
  // The engine expects a null-terminated array. Its pointers borrow from `wanted`, which must stay
  // unchanged until the call below.
  names.push_back(nullptr);
  const gint64 started = g_get_monotonic_time();
  webkit_web_context_set_spell_checking_languages(context, names.data());
  // Microseconds to whole milliseconds: 2500 gives 2.
  const gint64 took_ms = (g_get_monotonic_time() - started) / 1000;

  // The engine keeps only the languages it found dictionaries for.
  std::string found;
  if (const gchar* const* kept = webkit_web_context_get_spell_checking_languages(context))
    for (; *kept; ++kept) found += std::string(found.empty() ? "" : " ") + *kept;
  if (found.empty())
    log::warning(QUELLON_LOG_DOMAIN, "no spelling dictionary found: spell checking is off");
  else
    log::debug(QUELLON_LOG_DOMAIN, [&] {
      return "spell checking in " + found + ", dictionaries read in " + std::to_string(took_ms) +
             " ms";
    });
}

void on_first_text_field(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer context) {
  read_dictionaries(WEBKIT_WEB_CONTEXT(context));
}

}  // namespace

void enable_spell_checking(WebKitWebContext* context) {
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

void read_dictionaries_on_first_text_field(WebKitUserContentManager* content,
                                           WebKitWebContext* context) {
  const std::string world(view::kSpellingWorld);
  const std::string channel(view::kFirstTextFieldChannel);
  // Every frame and every page: an editor often edits inside a frame of its own.
  std::unique_ptr<WebKitUserScript, ReleaseWith<webkit_user_script_unref>> script(
      webkit_user_script_new_for_world(std::string(view::first_text_field_script()).c_str(),
                                       WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(),
                                       nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
  // The signal detail limits the handler to this channel, and connecting by object drops the
  // handler when the context goes. It is connected before the channel is registered, so no early
  // message is missed.
  g_signal_connect_object(content, ("script-message-received::" + channel).c_str(),
                          G_CALLBACK(on_first_text_field), context, G_CONNECT_DEFAULT);
  webkit_user_content_manager_register_script_message_handler_in_world(content, channel.c_str(),
                                                                       world.c_str());
}

}  // namespace quellon::backend
