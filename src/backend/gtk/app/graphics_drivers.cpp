/*
 * Sets the environment entries that steer GL drivers, and keeps the safe-graphics choice in a file
 * in the config directory. The flag that remember_safe_graphics writes takes effect when
 * apply_remembered_safe_graphics reads it at a later start.
 */
#include "backend/gtk/app/graphics_drivers.h"

#include <filesystem>

#include "backend/gtk/processes/engine_environment.h"
#include "common/log.h"
#include "view/view_preferences.h"

namespace quellon::backend {
namespace {

Result<std::filesystem::path> preferences_file(const platform::Directories& directories) {
  auto dir = QUELLON_TRY_VALUE(directories.config_dir());
  return dir / view::kViewPreferencesFileName;
}

}  // namespace

void skip_unused_gl_probes() {
  set_for_the_engine("GDK_GL", "disable", false);
  set_for_the_engine("WEBKIT_DISABLE_DMABUF_RENDERER", "1", false);
}

bool apply_remembered_safe_graphics(const platform::Directories& directories) {
  auto file = preferences_file(directories);
  // Without a config directory there is no file to read, which counts as the choice not being
  // made.
  if (!file.ok() || !view::read_view_preferences(*file).safe_graphics) return false;
  set_for_the_engine("LIBGL_ALWAYS_SOFTWARE", "1", true);
  log::warning(
      QUELLON_LOG_DOMAIN,
      "the engine draws with the software GL driver (safeGraphics in " + file->string() + ")");
  return true;
}

Status<> remember_safe_graphics(const platform::Directories& directories) {
  auto file = QUELLON_TRY_VALUE(preferences_file(directories));
  // Read before writing, because the write takes the whole set of preferences and not the one
  // flag.
  view::ViewPreferences preferences = view::read_view_preferences(file);
  preferences.safe_graphics = true;
  return view::write_view_preferences(file, preferences);
}

}  // namespace quellon::backend
