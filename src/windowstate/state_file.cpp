/*
 * Converts the cache to and from the JSON text of the state file. Reading is all or nothing: each
 * label's value must yield a complete record, otherwise the caller gets no cache at all instead of
 * a partial one. Writing emits the same ten keys that reading demands.
 */
#include "windowstate/state_file.h"

#include <cstdint>
#include <utility>

#include "common/json.h"

namespace quellon::windowstate {
namespace {

// Integers only, inside T's range: 1.0, -1 for an unsigned field or 2^31 for a signed one fail.
template <class T>
bool read_integer(const Json& object, const char* key, T& out) {
  auto it = object.find(key);
  if (it == object.end()) return false;
  // This test has to come first, since is_number_integer() is true for unsigned numbers as well: a
  // value above 2^63 - 1 read as int64_t would turn negative before its range is checked.
  if (it->is_number_unsigned()) {
    auto value = it->get<uint64_t>();
    if (!std::in_range<T>(value)) return false;
    out = static_cast<T>(value);
    return true;
  }
  if (it->is_number_integer()) {
    auto value = it->get<int64_t>();
    if (!std::in_range<T>(value)) return false;
    out = static_cast<T>(value);
    return true;
  }
  return false;
}

bool read_bool(const Json& object, const char* key, bool& out) {
  auto it = object.find(key);
  // Numbers and strings are not converted: 1 or "true" counts as a flaw.
  if (it == object.end() || !it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

std::optional<WindowStateRecord> record_from_json(const Json& object) {
  if (!object.is_object()) return std::nullopt;
  WindowStateRecord record;
  // Stops at the first missing or unfit key; the half-filled record is then discarded. Keys beyond
  // these ten are ignored.
  bool complete = read_integer(object, "width", record.width) &&
                  read_integer(object, "height", record.height) &&
                  read_integer(object, "x", record.x) && read_integer(object, "y", record.y) &&
                  read_integer(object, "prev_x", record.prev_x) &&
                  read_integer(object, "prev_y", record.prev_y) &&
                  read_bool(object, "maximized", record.maximized) &&
                  read_bool(object, "visible", record.visible) &&
                  read_bool(object, "decorated", record.decorated) &&
                  read_bool(object, "fullscreen", record.fullscreen);
  if (!complete) return std::nullopt;
  return record;
}

Json record_to_json(const WindowStateRecord& record) {
  Json object = Json::object();
  object["width"] = record.width;
  object["height"] = record.height;
  object["x"] = record.x;
  object["y"] = record.y;
  object["prev_x"] = record.prev_x;
  object["prev_y"] = record.prev_y;
  object["maximized"] = record.maximized;
  object["visible"] = record.visible;
  object["decorated"] = record.decorated;
  object["fullscreen"] = record.fullscreen;
  return object;
}

}  // namespace

std::optional<StateCache> parse_state_file(std::string_view text) {
  const auto root = parse_json(text);
  if (!root.ok() || !root->is_object()) return std::nullopt;
  StateCache cache;
  for (const auto& [label, value] : root->items()) {
    auto record = record_from_json(value);
    if (!record) return std::nullopt;
    cache[label] = *record;
  }
  // An object without labels gives an empty cache, which is a valid result and not the nullopt of
  // a flawed file.
  return cache;
}

std::string serialise_state_file(const StateCache& cache) {
  // A default Json would be null, and an empty cache would then be written as a text that
  // parse_state_file rejects.
  Json root = Json::object();
  for (const auto& [label, record] : cache) root[label] = record_to_json(record);
  // With `replace`, a label that is not valid UTF-8 gets replacement characters; the default
  // handler would throw from dump().
  return root.dump(2, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

}  // namespace quellon::windowstate
