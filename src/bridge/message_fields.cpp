/*
 * Looks up members of page JSON without throwing on a missing key or a wrong kind.
 */
#include "bridge/message_fields.h"

namespace quellon::bridge {

const Json& member(const Json& object, const char* key) {
  // Static because a reference to it is returned and must outlive the call.
  static const Json none;
  if (!object.is_object()) return none;
  auto found = object.find(key);
  return found == object.end() ? none : *found;
}

std::string text_member(const Json& object, const char* key) {
  const Json& value = member(object, key);
  return value.is_string() ? value.get<std::string>() : std::string();
}

}  // namespace quellon::bridge
