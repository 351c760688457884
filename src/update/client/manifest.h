#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/result.h"
#include "update/client/machine.h"
#include "update/client/timestamp.h"
#include "update/install/semver.h"

namespace quellon::update {

// Where one build's archive is and the signature it must carry.
struct PlatformEntry {
  std::string url;  // normalised absolute URL
  std::string signature;

  bool operator==(const PlatformEntry&) const = default;
};

// What an update endpoint answers. Either a map of entries by platform key ("platforms") or one
// entry for whoever asked (top-level "url" and "signature").
struct UpdateManifest {
  SemVer version;
  std::optional<std::string> notes;
  std::optional<Timestamp> pub_date;
  std::variant<std::map<std::string, PlatformEntry>, PlatformEntry> entries;
};

// Reads a manifest from the response body. Messages are those the page is shown.
Result<UpdateManifest> read_update_manifest(std::string_view body);

// The entry for this machine: "<target>-<arch>-<installer kind>", else "<target>-<arch>".
Result<PlatformEntry> choose_platform_entry(const UpdateManifest& manifest, const Machine& machine);

}  // namespace quellon::update
