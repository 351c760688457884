/*
 * Turns the addresses of a delivery into a JSON list, emits it to the page and keeps it for a page
 * that asks later. The mutex guards current_, which handle_page_operation reads through current.
 */
#include "instance/running/deep_link_service.h"

#include "contract/event_names.h"
#include "contract/operation_names.h"
#include "url/url.h"

namespace quellon::instance {

void DeepLinkService::on_open_urls(const std::vector<std::string>& uris,
                                   platform::EventEmitter& events) {
  Json list = Json::array();
  for (const auto& uri : uris) {
    if (auto parsed = url::parse(uri)) list.push_back(parsed->href());
  }
  // Keeps the previous list when no entry could be parsed.
  if (list.empty()) return;

  // The event goes out before the list changes; a failed emit is ignored.
  (void)events.emit(contract::kDeepLinkNewUrlEvent, list);
  // Locked only after the emit, so code that calls current() during the event does not deadlock;
  // it still sees the previous list.
  std::lock_guard lock(mutex_);
  current_ = std::move(list);
}

Json DeepLinkService::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

Result<Json> DeepLinkService::handle_page_operation(std::string_view operation,
                                                    const Json& /*args*/) const {
  if (operation == contract::kDeepLinkGetCurrent) return current();
  return fail("unknown deep link operation \"" + std::string(operation) + "\"");
}

}  // namespace quellon::instance
