#include "backend/gtk/glib/glib_log.h"

#include <glib.h>

#include <string>

namespace quellon::backend {

log::Writer glib_log_writer() {
  // Debug lines on standard error too: standard output carries the page console in development.
  g_log_writer_default_set_use_stderr(TRUE);
  return {
      .debug_wanted =
          [](std::string_view domain) {
            return !g_log_writer_default_would_drop(G_LOG_LEVEL_DEBUG, std::string(domain).c_str());
          },
      .write =
          [](log::Level level, std::string_view domain, std::string_view message) {
            // Errors are CRITICAL: GLib's ERROR level aborts the process.
            const GLogLevelFlags flags = level == log::Level::Error     ? G_LOG_LEVEL_CRITICAL
                                         : level == log::Level::Warning ? G_LOG_LEVEL_WARNING
                                                                        : G_LOG_LEVEL_DEBUG;
            const char* priority = level == log::Level::Error     ? "3"
                                   : level == log::Level::Warning ? "4"
                                                                  : "7";
            const std::string domain_text(domain);  // GLib reads the domain as a C string
            const GLogField fields[] = {
                {"GLIB_DOMAIN", domain_text.c_str(), -1},
                {"PRIORITY", priority, -1},
                {"SYSLOG_IDENTIFIER", "quellon-office-desktop", -1},
                {"MESSAGE", message.data(), static_cast<gssize>(message.size())},
            };
            g_log_structured_array(flags, fields, G_N_ELEMENTS(fields));
          },
  };
}

}  // namespace quellon::backend
