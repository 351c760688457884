#include "backend/gtk/window/bridge_transport.h"

#include <cstdint>

#include "backend/gtk/glib/glib_ptr.h"
#include "backend/gtk/glib/main_thread.h"
#include "backend/gtk/window/webview_window.h"
#include "bridge/event_operations.h"
#include "bridge/message_fields.h"
#include "bridge/page_scripts.h"
#include "bridge/scheme_request.h"

namespace quellon::backend {
namespace {

constexpr const char* kLabelKey = "quellon-label";

std::string label_of(WebKitWebView* webview) {
  auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(webview), kLabelKey));
  return label ? label : "";
}

std::string read_body(WebKitURISchemeRequest* request) {
  GObjectPtr<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
  std::string body;
  if (!stream) return body;
  char buffer[16384];
  gssize n;
  while ((n = g_input_stream_read(stream.get(), buffer, sizeof buffer, nullptr, nullptr)) > 0)
    body.append(buffer, static_cast<size_t>(n));
  return body;
}

}  // namespace

BridgeTransport::BridgeTransport(WebKitWebContext* context, WindowLookup windows)
    : context_(context), windows_(std::move(windows)) {
  webkit_web_context_register_uri_scheme(context_, std::string(bridge::kSchemeName).c_str(),
                                         on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(
      security, std::string(bridge::kSchemeName).c_str());
  webkit_security_manager_register_uri_scheme_as_secure(security,
                                                        std::string(bridge::kSchemeName).c_str());
}

void BridgeTransport::attach(const bridge::RequestHandler* handler) {
  handler_ = handler;
}

void BridgeTransport::watch(WebKitUserContentManager* content, const std::string& label) {
  struct Channel {
    BridgeTransport* transport;
    std::string label;
  };
  auto* channel = new Channel{this, label};
  std::string signal =
      "script-message-with-reply-received::" + std::string(bridge::kMessageChannel);
  g_signal_connect_data(
      content, signal.c_str(),
      G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                     gpointer data) -> gboolean {
        auto* channel = static_cast<Channel*>(data);
        if (!jsc_value_is_string(value)) return TRUE;
        auto parsed = parse_json(GCharPtr(jsc_value_to_string(value)).get());
        if (parsed.ok() && parsed->is_object())
          channel->transport->on_channel_message(channel->label, *parsed, value, reply);
        // A reply not answered by then is answered by the engine with undefined.
        return TRUE;
      }),
      channel, [](gpointer data, GClosure*) { delete static_cast<Channel*>(data); },
      G_CONNECT_DEFAULT);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, std::string(bridge::kMessageChannel).c_str(), nullptr);
}

// The channel does not say which view, frame or document sent a message: only the token that the
// shell handed the committed top-frame document, with the origin its bridge read before any page
// script ran, credits a message to that document. The answer is the message's reply, which only
// the sender's promise receives.
void BridgeTransport::on_channel_message(const std::string& label, const Json& message,
                                         JSCValue* sent, WebKitScriptMessageReply* reply) {
  using bridge::member;
  using bridge::text_member;
  if (!handler_) return;
  if (member(message, "hello").is_boolean()) {
    // Never as the reply: a popup shares this channel and would be handed the main view's token.
    if (handler_->accepts_key(text_member(message, "invokeKey"))) send_token(label);
    return;
  }
  bridge::SchemeCall call{text_member(message, "cmd"),
                          message.contains("payload") ? message["payload"] : Json::object()};
  bridge::InvokeRequest request =
      build_request(label,
                    {text_member(message, "invokeKey"), text_member(message, "documentToken"),
                     text_member(message, "origin")},
                    std::move(call));
  // The reply's value is made in the context the message came in; both are held until the
  // answer, which may come from another thread, is on the main thread.
  std::shared_ptr<JSCContext> context = add_ref(jsc_value_get_context(sent));
  std::shared_ptr<WebKitScriptMessageReply> held(webkit_script_message_reply_ref(reply),
                                                 webkit_script_message_reply_unref);
  // Called once: the references move into the main-loop task, so they are released there.
  (void)handler_->handle(request, [context, held](bridge::Answer answer) mutable {
    run_on_main([context = std::move(context), held = std::move(held), answer = std::move(answer)] {
      GObjectPtr<JSCValue> value(
          jsc_value_new_string(context.get(), bridge::channel_answer(answer).c_str()));
      webkit_script_message_reply_return_value(held.get(), value.get());
    });
  });
}

bridge::InvokeRequest BridgeTransport::build_request(const std::string& label, Sender sender,
                                                     Result<bridge::SchemeCall> call) const {
  bridge::InvokeRequest request;
  request.key = std::move(sender.key);
  request.window = label;
  request.webview = label;
  request.caller = documents_.credit(label, sender.document_token, sender.origin);
  if (call.ok()) {
    request.command = std::move(call->command);
    request.args = std::move(call->args);
  } else {
    request.malformed = call.error();
  }
  return request;
}

void BridgeTransport::send_token(const std::string& label) {
  std::string token = documents_.token(label);
  if (auto window = windows_(label); window && !token.empty())
    window->evaluate_script(bridge::document_token_script(token));
}

void BridgeTransport::page_committed(const std::string& label, std::string_view uri) {
  listeners_.forget_webview(label);
  unanswered_.release(label);
  documents_.commit(label, uri);
  // The bridge may not have run yet; then it asks for the token itself.
  send_token(label);
}

void BridgeTransport::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<BridgeTransport*>(data);
  WebKitWebView* webview = webkit_uri_scheme_request_get_web_view(request);
  // A popup shares its opener's page scripts but never gets a label: none of its requests count.
  if (!webview || label_of(webview).empty()) {
    GErrorPtr refused(
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "not a window of the shell"));
    webkit_uri_scheme_request_finish_error(request, refused.get());
    return;
  }
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  auto header = [headers](const char* name) {
    const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
    return std::string(value ? value : "");
  };
  std::string origin = header("Origin");
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const char* type = headers ? soup_message_headers_get_content_type(headers, nullptr) : nullptr;
  std::string body = read_body(request);

  // The Origin header is the engine's; the page cannot set it.
  bridge::InvokeRequest invoke = self->build_request(
      label_of(webview), {header("Quellon-Invoke-Key"), header("Quellon-Document"), origin},
      bridge::read_scheme_call({method ? method : "", path ? path : "", type ? type : "", body}));

  std::string allow_origin = origin.empty() ? "*" : origin;
  // The request stays alive until its answer, which may come from another thread; the last
  // reference moves into the main-loop task, so it is released there.
  std::shared_ptr<WebKitURISchemeRequest> held = add_ref(request);
  bool keyed = self->handler_ &&
               self->handler_->handle(invoke, [self, held, allow_origin](bridge::Answer answer) {
                 run_on_main([self, held, allow_origin, answer = std::move(answer)] {
                   self->answer_scheme(held.get(), allow_origin, answer);
                 });
               });
  if (!keyed) self->unanswered_.hold(invoke.webview, request);
}

void BridgeTransport::answer_scheme(WebKitURISchemeRequest* request, const std::string& origin,
                                    const bridge::Answer& answer) {
  std::string body = bridge::json_text(answer.body);
  gsize size = body.size();
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(
      g_memdup2(body.data(), size), static_cast<gssize>(size), g_free));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "application/json");
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
  soup_message_headers_append(headers, "Access-Control-Expose-Headers", "Quellon-Ok");
  soup_message_headers_append(headers, "Quellon-Ok", answer.ok ? "true" : "false");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

Status<> BridgeTransport::emit(std::string_view event, const Json& payload) {
  std::string name(event);
  run_on_main([this, name, payload] { deliver(name, payload, std::nullopt); });
  return Ok{};
}

void BridgeTransport::deliver(const std::string& event, const Json& payload,
                              const std::optional<std::string>& webview) {
  for (const auto& delivery : listeners_.deliveries(event, webview)) {
    auto window = windows_(delivery.webview);
    if (!window) continue;
    Json listeners = Json::array();
    for (const auto& listener : delivery.listeners)
      listeners.push_back({listener.id, listener.handler_id});
    window->evaluate_script(
        bridge::event_dispatch_script(event, bridge::json_text(payload), listeners.dump()));
  }
}

void BridgeTransport::register_event_operations(bridge::RequestHandler& handler) {
  bridge::register_event_operations(
      handler, listeners_,
      [this](const std::string& event, const Json& payload,
             const std::optional<std::string>& webview) {
        run_on_main([this, event, payload, webview] { deliver(event, payload, webview); });
      });
}

void set_webview_label(WebKitWebView* webview, const std::string& label) {
  g_object_set_data_full(G_OBJECT(webview), kLabelKey, g_strdup(label.c_str()), g_free);
}

}  // namespace quellon::backend
