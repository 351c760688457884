/*
 * Chooses the step after each web process death from the time since the start and since the
 * previous death.
 */
#include "view/web_process_recovery.h"

#include <algorithm>

namespace quellon::view {

WebProcessRecovery::WebProcessRecovery(Clock::time_point started, bool safe_graphics)
    : started_(started), safe_graphics_(safe_graphics) {}

RecoveryStep WebProcessRecovery::on_death(Clock::time_point now) {
  const bool early = now - started_ <= kEarlyWindow;
  if (early) ++early_deaths_;
  // With safe graphics already on, early deaths go on to the ordinary reload steps.
  if (early && early_deaths_ >= 2 && !safe_graphics_)
    return {RecoveryStep::Kind::RestartWithSafeGraphics, {}};

  const bool repeat = last_death_ && now - *last_death_ < kQuickRepeat;
  last_death_ = now;
  if (!repeat) {
    last_delay_ = std::chrono::milliseconds{0};
    return {RecoveryStep::Kind::ReloadNow, {}};
  }
  // Zero marks a fresh streak: the first quick repeat waits 2 s, then 4, 8, 16, 32 and 60.
  last_delay_ = last_delay_.count() == 0 ? kFirstDelay : std::min(last_delay_ * 2, kLongestDelay);
  return {RecoveryStep::Kind::ReloadAfter, last_delay_};
}

}  // namespace quellon::view
