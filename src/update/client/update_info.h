#pragma once

#include "common/json.h"
#include "update/client/check.h"

namespace quellon::update {

// The page's UpdateInfo: currentVersion, version, notes, date (display form), target; notes and
// date are null when the manifest has none.
Json update_info_json(const AvailableUpdate& update);

}  // namespace quellon::update
