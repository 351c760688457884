/*
 * Builds a service from a name and one page script, adding no operations.
 */
#include "lib/notification_service.h"

#include "bridge/page_scripts.h"

namespace quellon::lib {

Service notification_service() {
  Service service;
  service.name = "notification";
  service.page_scripts = {std::string(bridge::notification_script())};
  return service;
}

}  // namespace quellon::lib
