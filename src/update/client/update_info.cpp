/*
 * Builds the page's JSON for an offered update. All five keys are present each time; missing notes
 * or a missing date become null.
 */
#include "update/client/update_info.h"

namespace quellon::update {

Json update_info_json(const AvailableUpdate& update) {
  Json info = Json::object();
  info["currentVersion"] = update.current_version;
  info["version"] = update.version;
  info["notes"] = update.notes ? Json(*update.notes) : Json(nullptr);
  info["date"] = update.date ? Json(to_display_string(*update.date)) : Json(nullptr);
  info["target"] = update.target;
  return info;
}

}  // namespace quellon::update
