#pragma once

#include "lib/service.h"

namespace quellon::lib {

// The native notification service: its page script backs the page's Notification interface.
// The access policy grants none of its operations, so the page posts notifications through
// "show-native-notification" only.
Service notification_service();

}  // namespace quellon::lib
