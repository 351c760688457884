#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "platform/events.h"

namespace quellon::instance {

// Passes the URLs the desktop asks the application to open on to the page, and remembers the
// latest list.
class DeepLinkService {
 public:
  // Emits one event with the serialised URLs in delivery order, then makes them the current
  // list. Entries that are not URLs are left out; a delivery with none left changes nothing.
  void on_open_urls(const std::vector<std::string>& uris, platform::EventEmitter& events);

  // The current list as a JSON array of URL strings, or null before the first delivery.
  Json current() const;

  Result<Json> handle_page_operation(std::string_view operation, const Json& args) const;

 private:
  mutable std::mutex mutex_;
  Json current_ = nullptr;
};

}  // namespace quellon::instance
