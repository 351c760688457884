#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "common/json.h"
#include "common/result.h"
#include "update/client/machine.h"

namespace quellon::release {

struct ReleaseFields {
  std::string version;  // as the publisher wrote it; leading "v" characters are dropped
  std::optional<std::string> notes;
  std::string pub_date;        // RFC 3339 with an offset
  std::string url;             // where the archive will be served: an absolute https URL
  std::string signature_file;  // text of the archive's .sig file
};

// "<target>-<arch>-<installer kind>": the first key the shell looks up in "platforms".
std::string platform_key(const update::Machine& machine);

// `time` in UTC as RFC 3339, for example "2025-01-15T08:05:00Z".
std::string rfc3339_utc(std::time_t time);

// The static manifest with one entry under `key`: "version", "notes" when given, "pub_date",
// "platforms" {key: {"url", "signature"}}, where "signature" is the base64 of the signature file.
// Refuses what the shell would refuse or what would make every install fail: a version that is
// not semantic, a date that is not RFC 3339, a URL that is not absolute https, a signature file
// that does not read, or one whose trusted comment names another version.
Result<Json> build_manifest(const ReleaseFields& fields, const std::string& key);

// `added` (one release's manifest) joined into `existing`, a manifest of the same version: its
// platform entries are added or replaced, and "notes" and "pub_date" are taken from `added` only
// when the publisher gave them. Another version is refused.
Result<Json> merge_manifest(Json existing, const Json& added, bool notes_given, bool date_given);

}  // namespace quellon::release
