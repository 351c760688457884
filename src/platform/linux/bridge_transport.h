#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "bridge/event_registry.h"
#include "bridge/request_handler.h"
#include "platform/events.h"

namespace quellon::platform::linux_backend {

class WebviewWindow;

// Marks a webview with its label, which requests from its pages carry.
void set_webview_label(WebKitWebView* webview, const std::string& label);

// Carries bridge requests from pages to the request handler and answers back: the private URL
// scheme first, the native message channel when a page cannot use the scheme. Also delivers
// events and serves the four event operations.
class BridgeTransport final : public EventEmitter {
 public:
  using WindowLookup = std::function<std::shared_ptr<WebviewWindow>(const std::string& label)>;

  BridgeTransport(WebKitWebContext* context, WindowLookup windows);

  // Called once, before any page loads.
  void attach(const bridge::RequestHandler* handler);
  void register_event_operations(bridge::RequestHandler& handler);
  // Sets up the message channel on a page's content manager.
  void watch(WebKitUserContentManager* content, const std::string& label);
  void page_replaced(const std::string& label) { listeners_.forget_webview(label); }

  Status<> emit(std::string_view event, const Json& payload) override;

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  void answer_scheme(WebKitURISchemeRequest* request, const std::string& origin,
                     bridge::Answer answer);
  void deliver(const std::string& event, const Json& payload,
               const std::optional<std::string>& webview);

  WebKitWebContext* context_;
  WindowLookup windows_;
  const bridge::RequestHandler* handler_ = nullptr;
  bridge::EventRegistry listeners_;
};

}  // namespace quellon::platform::linux_backend
