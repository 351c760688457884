#pragma once

#include <webkit2/webkit2.h>

namespace quellon::backend {

// Spell checking in the pages' text fields, in Persian, English and the locale's language where
// the system has their dictionaries (the engine's default is off). On at once; until the
// dictionaries are read, a check finds nothing wrong.
void enable_spell_checking(WebKitWebContext* context);

// The engine reads the dictionaries when told the languages, on the main thread and all at once:
// the Persian one alone takes a quarter of a second on an idle machine and over a second on a busy
// one. Told at start, they held back the first load; told once the page had loaded, they froze
// the window just as the user began to use it. They are read when a text field first takes the
// focus in a page of `content`: before any word is checked (the engine asks the main thread for
// each check, in order after this message), and while the user has yet to type.
void read_dictionaries_on_first_text_field(WebKitUserContentManager* content,
                                           WebKitWebContext* context);

}  // namespace quellon::backend
