#pragma once

#include "common/log.h"

namespace quellon::backend {

// The shell's log through GLib's structured log: standard error, or the journal when standard
// error is connected to it. Debug lines only for the domains that G_MESSAGES_DEBUG names.
log::Writer glib_log_writer();

}  // namespace quellon::backend
