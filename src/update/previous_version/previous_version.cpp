/*
 * Deletes the directory an environment variable names, once its path, type and owner have passed
 * the checks.
 */
#include "update/previous_version/previous_version.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace quellon::update {

void remove_previous_version() {
  const std::string variable(kPreviousVersionVariable);
  const char* value = getenv(variable.c_str());
  if (!value) return;
  const std::filesystem::path path = value;
  // Comes before the checks, so later children do not inherit the variable even when the path is
  // refused; path already holds a copy.
  unsetenv(variable.c_str());
  struct stat st {};
  if (!path.is_absolute() || !path.filename().native().starts_with("quellon-update-") ||
      lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
    return;
  }
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace quellon::update
