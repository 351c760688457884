/*
 * Decodes the JSON request into a NativeNotificationRequest, from an object or from an array. Both
 * decoders fill a fresh request through take_string and take_link and stop at the first failure,
 * so the order of reading decides which failure the caller sees.
 */
#include "notifications/notification_request.h"

#include <array>
#include <string_view>

#include "bridge/args.h"

namespace quellon::notifications {
namespace {

constexpr std::string_view kStructName = "struct NativeNotificationRequest";
constexpr size_t kFieldCount = 4;

Status<> take_string(const Json& value, std::string& out) {
  if (!value.is_string()) return fail(bridge::wrong_type_description(value, "a string"));
  out = value.get<std::string>();
  return Ok{};
}

// An explicit null ends as nullopt, the same as an absent key in an object; other non-string
// values fail and leave `out` untouched.
Status<> take_link(const Json& value, std::optional<std::string>& out) {
  if (value.is_null()) {
    out.reset();
    return Ok{};
  }
  std::string link;
  QUELLON_TRY(take_string(value, link));
  out = std::move(link);
  return Ok{};
}

Result<NativeNotificationRequest> decode_array(const Json& value) {
  NativeNotificationRequest request;
  // The order of these pointers is the order of the array's elements; index 3, past their end, is
  // the link.
  std::array<std::string*, 3> strings = {&request.notification_id, &request.title, &request.body};
  // Elements are read in order, so a wrong type is reported before a wrong length.
  for (size_t i = 0; i < value.size() && i < kFieldCount; ++i) {
    QUELLON_TRY(i < strings.size() ? take_string(value[i], *strings[i])
                                   : take_link(value[i], request.link));
  }
  // An array must hold the link too, though it may be null: ["a", "b"] passes the type checks
  // above and fails here with "invalid length 2".
  if (value.size() < kFieldCount)
    return fail("invalid length " + std::to_string(value.size()) + ", expected " +
                std::string(kStructName) + " with 4 elements");
  if (value.size() > kFieldCount)
    return fail("invalid length " + std::to_string(value.size()) +
                ", expected fewer elements in array");
  return request;
}

Result<NativeNotificationRequest> decode_object(const Json& value) {
  NativeNotificationRequest request;
  // Records presence, not content, so an empty string counts as given. The link is optional and
  // has no flag.
  bool seen[3] = {false, false, false};
  // Fields are read in the object's order; unknown keys are ignored.
  for (const auto& [key, field] : value.items()) {
    Status<> taken = Ok{};
    if (key == "notificationId") {
      taken = take_string(field, request.notification_id);
      seen[0] = true;
    } else if (key == "title") {
      taken = take_string(field, request.title);
      seen[1] = true;
    } else if (key == "body") {
      taken = take_string(field, request.body);
      seen[2] = true;
    } else if (key == "link") {
      taken = take_link(field, request.link);
    }
    // Ends the decoding before missing fields are looked for: {"title": 5} reports the wrong type,
    // not the missing notificationId.
    QUELLON_TRY(std::move(taken));
  }
  constexpr std::array<std::string_view, 3> kRequired = {"notificationId", "title", "body"};
  // The indexes match those of `seen`, and the first gap is the one reported, so {} names
  // notificationId.
  for (size_t i = 0; i < kRequired.size(); ++i)
    if (!seen[i]) return fail("missing field `" + std::string(kRequired[i]) + "`");
  return request;
}

}  // namespace

Result<NativeNotificationRequest> decode_notification_request(const Json& value) {
  if (value.is_object()) return decode_object(value);
  if (value.is_array()) return decode_array(value);
  return fail(bridge::wrong_type_description(value, kStructName));
}

}  // namespace quellon::notifications
