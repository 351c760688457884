/*
 * Creates the web context with memory limits derived from the machine's physical memory. The
 * settings are filled in completely before the context is built, because the context takes them at
 * construction.
 */
#include "backend/gtk/app/web_process_settings.h"

#include <unistd.h>

#include <memory>

#include "backend/gtk/glib/glib_ptr.h"
#include "view/memory_limit.h"

namespace quellon::backend {
namespace {

// Gives 0 when the system reports either value as unknown or invalid. For example, 2097152 pages
// of 4096 bytes are 8192 MiB. The factors are widened to 64 bits before they are multiplied, so
// the product does not overflow where long has 32 bits.
uint64_t physical_memory_mib() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size) / (uint64_t{1024} * 1024);
}

}  // namespace

WebKitWebContext* new_web_context_with_memory_limit(WebKitWebsiteDataManager* manager) {
  std::unique_ptr<WebKitMemoryPressureSettings, ReleaseWith<webkit_memory_pressure_settings_free>>
      settings(webkit_memory_pressure_settings_new());
  webkit_memory_pressure_settings_set_memory_limit(
      settings.get(), view::web_process_memory_limit_mib(physical_memory_mib()));
  // Each threshold must stay ordered against the ones already set: the highest first.
  webkit_memory_pressure_settings_set_kill_threshold(settings.get(), view::kKillThreshold);
  webkit_memory_pressure_settings_set_strict_threshold(settings.get(), view::kStrictThreshold);
  webkit_memory_pressure_settings_set_conservative_threshold(settings.get(),
                                                             view::kConservativeThreshold);
  // Both properties can be set only at construction. The context gets its own copy of the
  // settings, and ours are freed on return.
  return WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                         "memory-pressure-settings", settings.get(), nullptr));
}

}  // namespace quellon::backend
