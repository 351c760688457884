/*
 * Keeps the page callbacks in a map from webview to event to a list in listening order, all behind
 * one mutex. Listening appends and unlistening removes, while a delivery query copies its matches
 * out, so the caller can run them without holding the lock.
 */
#include "bridge/event_registry.h"

#include <algorithm>

namespace quellon::bridge {

uint32_t EventRegistry::listen(const std::string& webview, const std::string& event,
                               uint32_t handler_id) {
  std::lock_guard lock(mutex_);
  // One counter serves all webviews and events: if one page gets 1, the next call gets 2 even from
  // another webview.
  uint32_t id = next_id_++;
  by_webview_[webview][event].push_back({id, handler_id});
  return id;
}

void EventRegistry::unlisten(const std::string& webview, const std::string& event,
                             uint32_t listener_id) {
  std::lock_guard lock(mutex_);
  auto view = by_webview_.find(webview);
  if (view == by_webview_.end()) return;
  auto listeners = view->second.find(event);
  if (listeners == view->second.end()) return;
  std::erase_if(listeners->second, [&](const Listener& l) { return l.id == listener_id; });
  // Erasing the emptied list invalidates `listeners`, so this has to stay the last step.
  if (listeners->second.empty()) view->second.erase(listeners);
}

void EventRegistry::forget_webview(const std::string& webview) {
  std::lock_guard lock(mutex_);
  by_webview_.erase(webview);
}

std::vector<EventRegistry::Delivery> EventRegistry::deliveries(
    const std::string& event, const std::optional<std::string>& webview) const {
  std::lock_guard lock(mutex_);
  std::vector<Delivery> out;
  for (const auto& [label, events] : by_webview_) {
    if (webview && *webview != label) continue;
    auto listeners = events.find(event);
    if (listeners != events.end() && !listeners->second.empty())
      out.push_back({label, listeners->second});
  }
  return out;
}

}  // namespace quellon::bridge
