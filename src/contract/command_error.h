/*
 * Pairs an error kind with an optional detail text and turns the pair into the message the page
 * receives. The named factories fix which kinds carry a detail, message() words the error, and
 * to_json() wraps that wording.
 */
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "common/json.h"

namespace quellon::contract {

// The error of the shell's own commands. The page receives only its message, as a JSON string.
class CommandError {
 public:
  enum class Kind {
    InvalidUrl,
    UnsupportedUrl,
    OpenUrlFailed,
    UpdateFailed,
    InvalidNotification,
    SettingsSave,
    NotificationFailed,  // the notification service refused; carries its message text
  };

  static CommandError invalid_url() { return {Kind::InvalidUrl, {}}; }
  static CommandError unsupported_url() { return {Kind::UnsupportedUrl, {}}; }
  static CommandError open_url_failed() { return {Kind::OpenUrlFailed, {}}; }
  static CommandError update_failed(std::string detail) {
    return {Kind::UpdateFailed, std::move(detail)};
  }
  static CommandError invalid_notification() { return {Kind::InvalidNotification, {}}; }
  static CommandError settings_save(std::string detail) {
    return {Kind::SettingsSave, std::move(detail)};
  }
  static CommandError notification_failed(std::string detail) {
    return {Kind::NotificationFailed, std::move(detail)};
  }

  Kind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }
  std::string message() const;
  // The message converts implicitly to Json, so kind and detail are not sent as separate fields.
  Json to_json() const { return message(); }

  // Equality covers the detail too: two update failures with different details differ.
  bool operator==(const CommandError&) const = default;

 private:
  // Must stay non-explicit, since the factories return braced lists.
  CommandError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
  Kind kind_;
  std::string detail_;
};

}  // namespace quellon::contract
