#pragma once

#include <string>

#include "platform/url_launcher.h"

namespace quellon::platform::linux_backend {

// Runs `xdg-open URL` (found on PATH) as a child process with an argument vector, never a
// shell, with standard input and output on /dev/null, and waits for it to exit.
class XdgOpenLauncher : public UrlLauncher {
 public:
  Status<> open(const std::string& url) override;
};

}  // namespace quellon::platform::linux_backend
