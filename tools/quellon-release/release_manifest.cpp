/*
 * Turns one release's fields into a JSON manifest and joins manifests of the same version.
 * build_manifest checks its fields before creating any JSON, so a failure returns no partial
 * manifest. Its result is what merge_manifest expects as `added`, whose contents are read there
 * without checks.
 */
#include "release_manifest.h"

#include "base64_encode.h"
#include "common/utf8.h"
#include "release_version.h"
#include "update/client/timestamp.h"
#include "update/install/minisign.h"
#include "update/install/signed_version.h"
#include "url/url.h"

namespace quellon::release {

std::string platform_key(const update::Machine& machine) {
  return machine.target + "-" + machine.arch + "-" + machine.installer_kind;
}

std::string rfc3339_utc(std::time_t time) {
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

Result<Json> build_manifest(const ReleaseFields& fields, const std::string& key) {
  const auto version = normalised_version(fields.version);
  if (!version.ok()) return fail("invalid version: " + version.error());
  if (auto date = update::parse_rfc3339(fields.pub_date); !date.ok()) {
    return fail("invalid publication date: " + date.error());
  }
  const auto url = url::parse(fields.url);
  if (!url || url->protocol() != "https:") {
    return fail("the download URL must be an absolute https URL: " + fields.url);
  }
  if (fields.notes && !is_valid_utf8(*fields.notes)) {
    return fail("the release notes are not UTF-8 text");
  }
  const auto signature = update::parse_minisign_signature(fields.signature_file);
  if (!signature.ok()) return fail("the signature file does not read: " + signature.error());
  // Compares with the normalised version, the same text stored under "version", so "v0.1.6" in the
  // fields is checked as "0.1.6".
  if (auto pinned = update::check_signed_version(signature->trusted_comment, *version);
      !pinned.ok()) {
    return pinned.failure();
  }

  Json manifest = Json::object();
  manifest["version"] = *version;
  if (fields.notes) manifest["notes"] = *fields.notes;
  manifest["pub_date"] = fields.pub_date;
  // The whole signature file is encoded, line breaks included, although two of its lines are
  // already base64; a reader decodes once to get the file text back.
  manifest["platforms"][key] = {{"url", fields.url},
                                {"signature", encode_base64(fields.signature_file)}};
  return manifest;
}

Result<Json> merge_manifest(Json existing, const Json& added, bool notes_given, bool date_given) {
  const auto version =
      existing.is_object() && existing.contains("version") && existing["version"].is_string()
          ? normalised_version(existing["version"].get<std::string>())
          : Result<std::string>(fail("no version"));
  // The version test comes first: it has already failed for anything but an object, so the lookups
  // after it only run on one.
  if (!version.ok() || !existing.contains("platforms") || !existing["platforms"].is_object())
    return fail("the existing manifest is not one that quellon-release wrote");
  if (*version != added["version"].get<std::string>())
    return fail("the existing manifest is for version " + *version + ", not " +
                added["version"].get<std::string>());
  // A key present in both takes the new entry; platforms found only in `existing` stay.
  for (const auto& [key, entry] : added["platforms"].items()) existing["platforms"][key] = entry;
  // `notes_given` may be true only if `added` was built with notes, since the key is read without
  // a lookup.
  if (notes_given) existing["notes"] = added["notes"];
  if (date_given || !existing.contains("pub_date")) existing["pub_date"] = added["pub_date"];
  return existing;
}

}  // namespace quellon::release
