#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quellon::bridge {

// Which page callbacks listen to which events, per webview. Thread-safe.
class EventRegistry {
 public:
  struct Listener {
    uint32_t id;          // the listener identifier the page got back from listen
    uint32_t handler_id;  // the page callback to run
  };
  struct Delivery {
    std::string webview;
    std::vector<Listener> listeners;
  };

  uint32_t listen(const std::string& webview, const std::string& event, uint32_t handler_id);
  void unlisten(const std::string& webview, const std::string& event, uint32_t listener_id);
  // A new page in the webview starts with no listeners.
  void forget_webview(const std::string& webview);

  // Every webview with listeners of `event`, or only `webview` when given.
  std::vector<Delivery> deliveries(const std::string& event,
                                   const std::optional<std::string>& webview = {}) const;

 private:
  mutable std::mutex mutex_;
  uint32_t next_id_ = 1;
  std::map<std::string, std::map<std::string, std::vector<Listener>>> by_webview_;
};

}  // namespace quellon::bridge
