#pragma once

#include <webkit2/webkit2.h>

namespace quellon::backend {

// Spell checking in the pages' text fields, in Persian, English and the locale's language where
// the system has their dictionaries (the engine's default is off). The engine reads the
// dictionaries on the main thread when told the languages, which took longer than loading the
// page (the Persian one is large): it is told once `webview`'s first load has finished.
void enable_spell_checking_after_first_load(WebKitWebView* webview, WebKitWebContext* context);

}  // namespace quellon::backend
