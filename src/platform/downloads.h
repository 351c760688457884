#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "common/result.h"

namespace quellon::platform {

enum class DownloadError { Network, Disk, Other };

// One download as the shell placed it. The engine writes its bytes to partial_path(); exactly
// one of complete, fail and cancel follows.
class DownloadTarget {
 public:
  virtual ~DownloadTarget() = default;
  virtual const std::filesystem::path& partial_path() const = 0;
  virtual void complete() = 0;
  virtual void fail(DownloadError error) = 0;
  // Quietly: the shell is ending.
  virtual void cancel() = 0;
};

// Places a download the engine has started, by the file name the response suggests; an error
// refuses it (the user has been told).
using DownloadStarter =
    std::function<Result<std::unique_ptr<DownloadTarget>>(std::string_view suggested_name)>;

}  // namespace quellon::platform
