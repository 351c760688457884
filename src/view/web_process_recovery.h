#pragma once

#include <chrono>
#include <optional>

namespace quellon::view {

// What the window does after its web process ended.
struct RecoveryStep {
  enum class Kind {
    ReloadNow,
    // The shell's own page first, then the page again after `delay`.
    ReloadAfter,
    // Start the shell again with the software GL driver, and remember that.
    RestartWithSafeGraphics,
  };
  Kind kind = Kind::ReloadNow;
  std::chrono::milliseconds delay{0};
};

// Decides how to come back from each end of the web process. A death within a minute of the one
// before it doubles the wait (at most a minute); a process that dies twice in the first 30 s after
// start is taken for a GPU driver that fails the engine.
class WebProcessRecovery {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::chrono::seconds kQuickRepeat{60};
  static constexpr std::chrono::seconds kEarlyWindow{30};
  static constexpr std::chrono::milliseconds kFirstDelay{2000};
  static constexpr std::chrono::milliseconds kLongestDelay{60000};

  WebProcessRecovery(Clock::time_point started, bool safe_graphics);

  RecoveryStep on_death(Clock::time_point now);

 private:
  Clock::time_point started_;
  bool safe_graphics_;
  int early_deaths_ = 0;
  std::optional<Clock::time_point> last_death_;
  std::chrono::milliseconds last_delay_{0};
};

}  // namespace quellon::view
