#pragma once

#include <string>

#include "common/json.h"

namespace quellon::bridge {

// Members of what the page sends, read without trusting their kinds: a missing member or one of
// another kind reads as empty (a null or "").
const Json& member(const Json& object, const char* key);
std::string text_member(const Json& object, const char* key);

}  // namespace quellon::bridge
