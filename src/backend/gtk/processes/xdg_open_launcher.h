#pragma once

#include <string>

#include "platform/url_launcher.h"

namespace quellon::backend {

// Runs `xdg-open URL` (found on PATH) as a child process with an argument vector, never a
// shell, with standard input and output on /dev/null, and hears of its exit through the GLib
// main loop of the calling thread. A start failure or a non-zero exit is a failure.
class XdgOpenLauncher : public platform::UrlLauncher {
 public:
  void open(const std::string& url, Done done) override;
};

}  // namespace quellon::backend
