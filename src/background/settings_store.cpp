/*
 * Keeps one boolean in a JSON file whose directory is resolved again on each call. Reading falls
 * back to true at each step that fails, while writing reports a failure as a settings_save error.
 */
#include "background/settings_store.h"

#include "common/atomic_file.h"
#include "common/json.h"
#include "common/log.h"

namespace quellon::background {

Result<std::filesystem::path> SettingsStore::settings_file_path() const {
  auto dir = QUELLON_TRY_VALUE(data_dir_());
  QUELLON_TRY(ensure_directory(dir));
  return dir / kSettingsFileName;
}

bool SettingsStore::read_background_enabled() const {
  auto path = settings_file_path();
  if (!path.ok()) return true;
  auto text = read_file(*path);
  if (!text.ok()) return true;
  auto value = parse_json(*text);
  if (!value.ok() || !value->is_object()) return true;
  auto flag = value->find("backgroundEnabled");
  // The type test allows no conversion: a stored string "false" or number 0 also reads as true.
  if (flag == value->end() || !flag->is_boolean()) return true;
  return flag->get<bool>();
}

Result<bool, contract::CommandError> SettingsStore::write_background_enabled(bool value) const {
  auto path = settings_file_path();
  if (!path.ok()) return fail(contract::CommandError::settings_save(path.error()));
  Json content = {{"backgroundEnabled", value}};
  if (auto written = write_file_atomically(*path, content.dump(2)); !written.ok()) {
    log::warning(QUELLON_LOG_DOMAIN, "cannot write the background setting: " + written.error());
    return fail(contract::CommandError::settings_save(written.error()));
  }
  // Returns the value now on disk, which the tray takes for its check mark.
  return value;
}

}  // namespace quellon::background
