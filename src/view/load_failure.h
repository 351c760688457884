#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quellon::view {

// What went wrong with a load, as the backend reads the engine's error.
enum class LoadError {
  Cancelled,  // stopped, replaced by another load, or turned into a download: no failure
  NameNotFound,
  ConnectionFailed,  // refused, unreachable, timed out, closed
  Certificate,
  Other,
};

// The cause the shell's page names.
enum class FailureCause {
  NoNetwork,
  ServerUnreachable,
  NameNotFound,
  Certificate,
  PageStopped,  // the web process ended
  Other,
};

// A failed connection or name look-up while the system has no network is the network's fault,
// except for a server on this machine. Nullopt: nothing to show (a cancelled load).
std::optional<FailureCause> failure_cause(LoadError error, bool network_available,
                                          std::string_view host);

// The wait before the next automatic try: 2 s, doubling, at most 30 s. `attempt` counts from 0.
std::chrono::milliseconds load_retry_delay(int attempt);

struct FailurePageText {
  std::string title;
  std::string detail;
};

// Persian texts in words a user understands; `host` is named where it helps.
FailurePageText failure_page_text(FailureCause cause, std::string_view host);

// The shell's own page: right to left, no scripts, a "try again" link to `retry_url`. A
// certificate problem offers nothing but trying again.
std::string render_failure_page(FailureCause cause, std::string_view host,
                                std::string_view retry_url);

}  // namespace quellon::view
