// The update endpoint's answer: the manifest reader, and the version and date readers it uses,
// each on the raw input.
//
// Properties: a read manifest turns into the page's UpdateInfo, which the bridge can serialise;
// its entry URLs read again as the same URL; a version reads back from its text unchanged and
// orders equal to itself; a date is a real calendar date and time.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz_support.h"
#include "update/client/endpoint.h"
#include "update/client/manifest.h"
#include "update/client/timestamp.h"
#include "update/client/update_info.h"
#include "update/install/semver.h"

namespace {

using namespace quellon::update;

void check_version(const SemVer& version) {
  const std::string text = to_string(version);
  const auto again = parse_semver(text);
  FUZZ_CHECK(again.ok() && *again == version);
  FUZZ_CHECK((version <=> *again) == 0);
}

void check_entry(const PlatformEntry& entry) {
  const auto again = parse_url(entry.url);
  FUZZ_CHECK(again.ok() && *again == entry.url);
}

void check_date(const Timestamp& t) {
  FUZZ_CHECK(t.month >= 1 && t.month <= 12);
  FUZZ_CHECK(t.day >= 1 && t.day <= 31);
  FUZZ_CHECK(t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59);
  FUZZ_CHECK(t.second >= 0 && t.second <= 59 && t.nanosecond <= 999'999'999u);
  FUZZ_CHECK(t.offset_seconds > -86400 && t.offset_seconds < 86400);
  FUZZ_CHECK(!to_display_string(t).empty());
}

bool serialisable(const quellon::Json& json) {
  try {
    (void)json.dump();
    return true;
  } catch (const quellon::Json::exception&) {
    return false;
  }
}

void check_manifest(const UpdateManifest& manifest) {
  check_version(manifest.version);
  if (manifest.pub_date) check_date(*manifest.pub_date);
  if (const auto* single = std::get_if<PlatformEntry>(&manifest.entries)) {
    check_entry(*single);
  } else {
    for (const auto& [key, entry] :
         std::get<std::map<std::string, PlatformEntry>>(manifest.entries))
      check_entry(entry);
  }

  const Machine machine{.target = "linux", .arch = "x86_64", .installer_kind = "app"};
  const auto chosen = choose_platform_entry(manifest, machine);
  if (!chosen.ok()) return;
  const AvailableUpdate update{
      .current_version = "0.1.5",
      .version = to_string(manifest.version),
      .notes = manifest.notes,
      .date = manifest.pub_date,
      .target = machine.target,
      .download_url = chosen->url,
      .signature = chosen->signature,
  };
  FUZZ_CHECK(serialisable(update_info_json(update)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = quellon::fuzz::as_text(data, size);
  if (const auto manifest = read_update_manifest(input); manifest.ok()) check_manifest(*manifest);

  // A version is written one way only, so what reads must read back from its own text.
  if (const auto version = parse_semver(input); version.ok()) {
    FUZZ_CHECK(to_string(*version) == input);
    check_version(*version);
  }
  if (const auto date = parse_rfc3339(input); date.ok()) check_date(*date);
  return 0;
}
