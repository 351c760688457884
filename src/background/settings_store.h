#pragma once

#include <filesystem>
#include <functional>

#include "common/result.h"
#include "contract/command_error.h"

namespace quellon::background {

inline constexpr const char* kSettingsFileName = "desktop-settings.json";

// The background-mode flag. It lives only in its file: every read goes to disk, and anything that
// cannot be read as a boolean counts as on.
class SettingsStore {
 public:
  using DirectoryResolver = std::function<Result<std::filesystem::path>()>;

  explicit SettingsStore(DirectoryResolver data_dir) : data_dir_(std::move(data_dir)) {}

  // Creates the data directory when missing (so even a read does).
  Result<std::filesystem::path> settings_file_path() const;

  bool read_background_enabled() const;

  // Replaces the file with one holding only "backgroundEnabled": value.
  Result<bool, contract::CommandError> write_background_enabled(bool value) const;

 private:
  DirectoryResolver data_dir_;
};

}  // namespace quellon::background
