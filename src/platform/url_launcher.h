#pragma once

#include <string>

#include "common/result.h"

namespace quellon::platform {

// Opens a URL with the system's default handler for its scheme and waits for the outcome.
// The error text is for logs only.
class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;
  virtual Status<> open(const std::string& url) = 0;
};

}  // namespace quellon::platform
