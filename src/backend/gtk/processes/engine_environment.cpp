/*
 * Setting a variable also records its name in one process-wide list, which the other two functions
 * read to recognise or remove those entries.
 */
#include "backend/gtk/processes/engine_environment.h"

#include <string>
#include <vector>

namespace quellon::backend {
namespace {

// The names set for the engine, in this process.
std::vector<std::string>& engine_names() {
  static std::vector<std::string> names;
  return names;
}

}  // namespace

void set_for_the_engine(const char* name, const char* value, bool replace) {
  // Returning before the name is recorded lets launched programs keep the user's own entry.
  if (g_getenv(name) && !replace) return;
  g_setenv(name, value, TRUE);
  engine_names().emplace_back(name);
}

bool is_for_the_engine(std::string_view entry) {
  // The '=' check stops a recorded "AB" from matching "ABC=1".
  for (const auto& name : engine_names())
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
      return true;
  return false;
}

void leave_out_engine_entries(GSubprocessLauncher* launcher) {
  for (const auto& name : engine_names()) g_subprocess_launcher_unsetenv(launcher, name.c_str());
}

}  // namespace quellon::backend
