/*
 * Routes each log line to one process-wide writer, which starts out empty: without one, lines are
 * dropped and debug lines count as unwanted.
 */
#include "common/log.h"

namespace quellon::log {
namespace {

Writer& writer() {
  static Writer installed;
  return installed;
}

void write(Level level, std::string_view domain, std::string_view message) {
  if (writer().write) writer().write(level, domain, message);
}

}  // namespace

void set_writer(Writer installed) {
  // No lock guards the writer, so it must be in place before other threads log.
  writer() = std::move(installed);
}

void error(std::string_view domain, std::string_view message) {
  write(Level::Error, domain, message);
}

void warning(std::string_view domain, std::string_view message) {
  write(Level::Warning, domain, message);
}

bool debug_wanted(std::string_view domain) {
  return writer().debug_wanted && writer().debug_wanted(domain);
}

void write_debug(std::string_view domain, std::string_view message) {
  write(Level::Debug, domain, message);
}

}  // namespace quellon::log
