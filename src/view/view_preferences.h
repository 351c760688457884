#pragma once

#include <filesystem>

#include "common/result.h"

namespace quellon::view {

// How the window shows the page, kept across launches in view-preferences.json in the
// application's configuration directory.
struct ViewPreferences {
  double zoom_level = 1.0;
  // The engine draws with the software GL driver: chosen after the web process died early twice.
  bool safe_graphics = false;
};

inline constexpr const char* kViewPreferencesFileName = "view-preferences.json";

// A missing, unreadable or malformed file gives the defaults, field by field.
ViewPreferences read_view_preferences(const std::filesystem::path& file);

// Replaces the file atomically; the directory is created when missing.
Status<> write_view_preferences(const std::filesystem::path& file,
                                const ViewPreferences& preferences);

}  // namespace quellon::view
