/*
 * Hashes a text id into 0..0x7FFFFFFF; an empty id gives 0, and different ids may collide.
 */
#include "notifications/notification_id.h"

namespace quellon::notifications {

int32_t notification_id(std::string_view notification_id) {
  uint32_t h = 0;
  for (unsigned char byte : notification_id) h = h * 31u + byte;
  return static_cast<int32_t>(h & 0x7FFFFFFFu);
}

}  // namespace quellon::notifications
