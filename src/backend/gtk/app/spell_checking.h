#pragma once

#include <webkit2/webkit2.h>

namespace quellon::backend {

// Spell checking in the pages' text fields, in Persian, English and the locale's language where
// the system has their dictionaries (the engine's default is off).
void enable_spell_checking(WebKitWebContext* context);

}  // namespace quellon::backend
