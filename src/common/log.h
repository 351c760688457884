#pragma once

#include <functional>
#include <string>
#include <string_view>

// The shell's log. Each module writes under its own domain, QUELLON_LOG_DOMAIN, which its library
// is compiled with ("quellon-bridge", "quellon-update", ...; src/CMakeLists.txt). The core only
// formats lines; main installs the platform's writer, which decides where they go and which debug
// domains are wanted. Lines never carry page arguments, answers or keys.
namespace quellon::log {

enum class Level { Error, Warning, Debug };

struct Writer {
  std::function<bool(std::string_view domain)> debug_wanted;
  std::function<void(Level level, std::string_view domain, std::string_view message)> write;
};

// Installed once at start-up, before other threads run. Until then nothing is written.
void set_writer(Writer writer);

void error(std::string_view domain, std::string_view message);
void warning(std::string_view domain, std::string_view message);

bool debug_wanted(std::string_view domain);
void write_debug(std::string_view domain, std::string_view message);
// `make` builds the line; it runs only when the domain's debug lines are wanted.
template <class Make>
void debug(std::string_view domain, Make&& make) {
  if (!debug_wanted(domain)) return;
  write_debug(domain, std::string(make()));
}

}  // namespace quellon::log
