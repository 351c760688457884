#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "backend/gtk/window/unanswered_requests.h"
#include "bridge/committed_documents.h"
#include "bridge/event_registry.h"
#include "bridge/invoke_key.h"
#include "bridge/request_handler.h"
#include "bridge/scheme_request.h"
#include "platform/events.h"

namespace quellon::backend {

class WebviewWindow;

// Marks a webview with its label, which requests from its pages carry.
void set_webview_label(WebKitWebView* webview, const std::string& label);

// Carries bridge requests from pages to the request handler and answers back: the private URL
// scheme first, the native message channel (answered through each message's reply) when a page
// cannot use the scheme. Also delivers events and serves the four event operations.
class BridgeTransport final : public platform::EventEmitter {
 public:
  using WindowLookup = std::function<std::shared_ptr<WebviewWindow>(const std::string& label)>;

  BridgeTransport(WebKitWebContext* context, WindowLookup windows);

  // Called once, before any page loads.
  void attach(const bridge::RequestHandler* handler);
  void register_event_operations(bridge::RequestHandler& handler);
  // Sets up the message channel on a page's content manager.
  void watch(WebKitUserContentManager* content, const std::string& label);
  // A new top-frame document committed in the webview at `uri`: its listeners, its token and its
  // unanswered requests belong to the document before.
  void page_committed(const std::string& label, std::string_view uri);

  Status<> emit(std::string_view event, const Json& payload) override;

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  void answer_scheme(WebKitURISchemeRequest* request, const std::string& origin,
                     const bridge::Answer& answer);
  void on_channel_message(const std::string& label, const Json& message, JSCValue* sent,
                          WebKitScriptMessageReply* reply);
  // What a request says of its sender, on either channel.
  struct Sender {
    std::string key;
    std::string document_token;
    std::string origin;  // as the engine gave it
  };
  // The one request both channels hand the handler; a request that could not be read is refused
  // once its key is known to be right.
  bridge::InvokeRequest build_request(const std::string& label, Sender sender,
                                      Result<bridge::SchemeCall> call) const;
  void send_token(const std::string& label);
  void deliver(const std::string& event, const Json& payload,
               const std::optional<std::string>& webview);

  WebKitWebContext* context_;
  WindowLookup windows_;
  const bridge::RequestHandler* handler_ = nullptr;
  bridge::EventRegistry listeners_;
  bridge::CommittedDocuments documents_{bridge::generate_secret};
  UnansweredRequests unanswered_;
};

}  // namespace quellon::backend
