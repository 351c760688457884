/*
 * Loads and saves the view preferences as a small JSON object. Reading starts from the defaults
 * and overwrites a field only when its value passes the checks; writing reports failure through
 * the returned Status.
 */
#include "view/view_preferences.h"

#include <cmath>

#include "common/atomic_file.h"
#include "common/json.h"

namespace quellon::view {

ViewPreferences read_view_preferences(const std::filesystem::path& file) {
  ViewPreferences preferences;
  auto text = read_file(file);
  if (!text.ok()) return preferences;
  auto root = parse_json(*text);
  if (!root.ok() || !root->is_object()) return preferences;
  if (auto zoom = root->find("zoomLevel"); zoom != root->end() && zoom->is_number()) {
    const double level = zoom->get<double>();
    // Zero and negative levels are refused; no upper limit applies here.
    if (std::isfinite(level) && level > 0) preferences.zoom_level = level;
  }
  if (auto safe = root->find("safeGraphics"); safe != root->end() && safe->is_boolean())
    preferences.safe_graphics = safe->get<bool>();
  return preferences;
}

Status<> write_view_preferences(const std::filesystem::path& file,
                                const ViewPreferences& preferences) {
  // Built afresh, so other keys in an existing file are not carried over.
  Json root = Json::object();
  root["zoomLevel"] = preferences.zoom_level;
  root["safeGraphics"] = preferences.safe_graphics;
  if (file.has_parent_path()) QUELLON_TRY(ensure_directory(file.parent_path()));
  return write_file_atomically(file, root.dump(2) + "\n");
}

}  // namespace quellon::view
