/*
 * Turns an update endpoint's JSON answer into a manifest, then picks one archive from it. Reading
 * checks the fields in a fixed order and stops at the first problem, so the caller gets either one
 * message or a complete manifest. The answer has two shapes, a map of entries by platform or a
 * single entry, and the variant records which one was read. Choosing therefore works from the
 * manifest alone, without the JSON.
 */
#include "update/client/manifest.h"

#include "common/json.h"
#include "update/client/endpoint.h"

namespace quellon::update {
namespace {

std::string wrong_type(std::string_view field, std::string_view expected, const Json& value) {
  return "invalid type for `" + std::string(field) + "`: expected " + std::string(expected) +
         ", found " + value.type_name();
}

// A member that is absent or null counts as not given.
const Json* member(const Json& object, const char* key) {
  // The pointer refers into `object`, so it is good only while that document lives.
  const auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

Result<std::string> string_member(const Json& value, std::string_view field) {
  if (!value.is_string()) return fail(wrong_type(field, "a string", value));
  return value.get<std::string>();
}

// `where` is the prefix that type errors put before the field: "platforms.linux-x86_64." gives
// "platforms.linux-x86_64.url", while an empty prefix names a top-level field. When both values
// are bad, the URL's error is the one reported.
Result<PlatformEntry> make_entry(const Json& url, const Json& signature, std::string_view where) {
  auto url_text = QUELLON_TRY_VALUE(string_member(url, std::string(where) + "url"));
  auto parsed = QUELLON_TRY_VALUE(parse_url(url_text));
  auto signature_text =
      QUELLON_TRY_VALUE(string_member(signature, std::string(where) + "signature"));
  return PlatformEntry{std::move(parsed), std::move(signature_text)};
}

// An entry is {"url": ..., "signature": ...} or [url, signature].
Result<PlatformEntry> read_entry(const std::string& key, const Json& value) {
  const std::string where = "platforms." + key + ".";
  if (value.is_array()) {
    // The exact length makes both index reads below valid, and extra elements are refused rather
    // than ignored.
    if (value.size() != 2)
      return fail("invalid length " + std::to_string(value.size()) + " for `platforms." + key +
                  "`: expected an array of 2 elements");
    return make_entry(value[0], value[1], where);
  }
  if (!value.is_object())
    return fail(wrong_type("platforms." + key, "an object or an array", value));
  const Json* url = member(value, "url");
  if (!url) return fail("missing field `url` in `platforms." + key + "`");
  const Json* signature = member(value, "signature");
  if (!signature) return fail("missing field `signature` in `platforms." + key + "`");
  return make_entry(*url, *signature, where);
}

Result<UpdateManifest> read_manifest_object(const Json& json) {
  if (!json.is_object()) return fail(wrong_type("the update manifest", "an object", json));
  UpdateManifest manifest;

  const Json* version = member(json, "version");
  // "name" stands in when "version" is absent or null; a wrong type there is still reported as
  // `version`.
  if (!version) version = member(json, "name");
  if (!version) return fail("missing field `version`");
  auto version_text = QUELLON_TRY_VALUE(string_member(*version, "version"));
  // Drops all leading "v" letters, so "v1.2.3" is parsed as "1.2.3". If the text has nothing else,
  // the search yields npos; the clamp to the size then gives an empty view, where substr would
  // throw.
  const std::string_view stripped =
      std::string_view(version_text)
          .substr(std::min(version_text.find_first_not_of('v'), version_text.size()));
  auto parsed_version = QUELLON_TRY_VALUE(parse_semver(stripped));
  manifest.version = std::move(parsed_version);

  if (const Json* notes = member(json, "notes")) {
    auto text = QUELLON_TRY_VALUE(string_member(*notes, "notes"));
    manifest.notes = std::move(text);
  }

  if (const Json* pub_date = member(json, "pub_date")) {
    auto text = QUELLON_TRY_VALUE(string_member(*pub_date, "pub_date"));
    auto parsed = parse_rfc3339(text);
    if (!parsed.ok()) return fail("invalid value for `pub_date`: " + parsed.error());
    manifest.pub_date = *parsed;
  }

  // A "platforms" object wins over top-level "url" and "signature", which are then not read. A
  // null one counts as absent and leads to the single-entry form.
  if (const Json* platforms = member(json, "platforms")) {
    if (!platforms->is_object()) return fail(wrong_type("platforms", "an object", *platforms));
    std::map<std::string, PlatformEntry> entries;
    for (const auto& [key, value] : platforms->items()) {
      // One malformed entry rejects the whole manifest, even when it belongs to another platform.
      auto entry = QUELLON_TRY_VALUE(read_entry(key, value));
      entries.emplace(key, std::move(entry));
    }
    manifest.entries = std::move(entries);
    return manifest;
  }

  const Json* url = member(json, "url");
  if (!url) return fail("the `url` field was not set on the updater response");
  const Json* signature = member(json, "signature");
  if (!signature) return fail("the `signature` field was not set on the updater response");
  auto entry = QUELLON_TRY_VALUE(make_entry(*url, *signature, ""));
  manifest.entries = std::move(entry);
  return manifest;
}

}  // namespace

Result<UpdateManifest> read_update_manifest(std::string_view body) {
  const auto json = QUELLON_TRY_VALUE(parse_json(body));
  return read_manifest_object(json);
}

Result<PlatformEntry> choose_platform_entry(const UpdateManifest& manifest,
                                            const Machine& machine) {
  // A single entry is taken as the answer for whoever asked, so the machine is not compared.
  if (const auto* single = std::get_if<PlatformEntry>(&manifest.entries)) return *single;
  const auto& entries = std::get<std::map<std::string, PlatformEntry>>(manifest.entries);
  // Most specific first: a "deb" install on x86_64 tries "linux-x86_64-deb" before "linux-x86_64".
  const std::string keys[] = {
      machine.target + "-" + machine.arch + "-" + machine.installer_kind,
      machine.target + "-" + machine.arch,
  };
  for (const auto& key : keys)
    if (const auto it = entries.find(key); it != entries.end()) return it->second;
  return fail("None of the fallback platforms `[\"" + keys[0] + "\", \"" + keys[1] +
              "\"]` were found in the response `platforms` object");
}

}  // namespace quellon::update
