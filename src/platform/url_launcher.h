#pragma once

#include <functional>
#include <string>

#include "common/result.h"

namespace quellon::platform {

// Opens a URL with the system's default handler for its scheme. The handler may take as long as
// it likes (some wait for the browser to exit), so open() returns at once and `done` receives the
// outcome on the main thread when the handler has ended. The error text is for logs only.
class UrlLauncher {
 public:
  using Done = std::function<void(Status<>)>;

  virtual ~UrlLauncher() = default;
  virtual void open(const std::string& url, Done done) = 0;
};

}  // namespace quellon::platform
