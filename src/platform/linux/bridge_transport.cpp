/*
 * Connects page scripts in WebKit webviews to the bridge's request handler over two routes: POST
 * requests to a custom URI scheme and string messages on a script channel. Both build an
 * InvokeRequest, pass it to the attached handler and bring the answer back on the main loop, as a
 * scheme response or as an evaluated script. Events go the other way, from emit through deliver to
 * the listeners in each webview. Until attach supplies a handler, scheme requests are answered
 * with a failure and channel messages are dropped.
 */
#include "platform/linux/bridge_transport.h"

#include <cstdint>
#include <cstring>

#include "bridge/event_operations.h"
#include "bridge/message_fields.h"
#include "bridge/page_scripts.h"
#include "common/ascii.h"
#include "platform/linux/glib_ptr.h"
#include "platform/linux/main_thread.h"
#include "platform/linux/webview_window.h"

namespace quellon::platform::linux_backend {
namespace {

// Shared by set_webview_label, which stores the label, and label_of, which reads it; a webview
// that was never labelled reads as an empty string.
constexpr const char* kLabelKey = "quellon-label";

std::string label_of(WebKitWebView* webview) {
  auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(webview), kLabelKey));
  return label ? label : "";
}

// The caller as the engine reports it: the Origin header it sets on the request, else the URI of
// the document in the webview. Nothing the page script supplies.
config::CallerContext observed_caller(const char* origin_header, WebKitWebView* webview) {
  const char* text = origin_header && std::strcmp(origin_header, "null") != 0
                         ? origin_header
                         : webkit_web_view_get_uri(webview);
  config::CallerContext caller;
  // Without a URI, or with one that does not parse, the caller stays default-constructed.
  if (!text) return caller;
  GUriPtr uri(g_uri_parse(text, G_URI_FLAGS_NONE, nullptr));
  if (!uri) return caller;
  // Scheme and host are case-insensitive in a URI, so both are lowered for comparison; a URI
  // without a host yields null, which becomes an empty string.
  auto lower = [](const char* s) { return ascii_lower(s ? s : ""); };
  caller.origin.scheme = lower(g_uri_get_scheme(uri.get()));
  caller.origin.host = lower(g_uri_get_host(uri.get()));
  // GLib reports -1 when the URI names no port; the field then keeps its default.
  if (int port = g_uri_get_port(uri.get()); port > 0)
    caller.origin.port = static_cast<uint16_t>(port);
  return caller;
}

std::string read_body(WebKitURISchemeRequest* request) {
  GObjectPtr<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
  std::string body;
  if (!stream) return body;
  char buffer[16384];
  gssize n;
  // The read gives 0 at the end of the stream and -1 on an error; either one ends the loop, and
  // the body holds what came before.
  while ((n = g_input_stream_read(stream.get(), buffer, sizeof buffer, nullptr, nullptr)) > 0)
    body.append(buffer, static_cast<size_t>(n));
  return body;
}

}  // namespace

BridgeTransport::BridgeTransport(WebKitWebContext* context, WindowLookup windows)
    : context_(context), windows_(std::move(windows)) {
  // The context keeps `this` as a raw pointer with no destroy function, so the transport must
  // outlive the scheme's use.
  webkit_web_context_register_uri_scheme(context_, std::string(bridge::kSchemeName).c_str(),
                                         on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  // Being CORS-enabled lets pages of other origins send requests to the scheme; being secure keeps
  // an https page from blocking them as mixed content.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(
      security, std::string(bridge::kSchemeName).c_str());
  webkit_security_manager_register_uri_scheme_as_secure(security,
                                                        std::string(bridge::kSchemeName).c_str());
}

// Only the pointer is kept, so the handler must stay alive while requests can arrive. Passing null
// returns the transport to its unattached state.
void BridgeTransport::attach(const bridge::RequestHandler* handler) {
  handler_ = handler;
}

void BridgeTransport::watch(WebKitUserContentManager* content, const std::string& label) {
  struct Channel {
    BridgeTransport* transport;
    std::string label;
  };
  // Owned by the signal connection: the destroy function passed below deletes it when the
  // connection ends, at the latest together with the content manager.
  auto* channel = new Channel{this, label};
  // The detail after "::" limits the connection to messages of this one channel.
  std::string signal = "script-message-received::" + std::string(bridge::kMessageChannel);
  g_signal_connect_data(
      content, signal.c_str(),
      G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
        auto* channel = static_cast<Channel*>(data);
        auto window = channel->transport->windows_(channel->label);
        if (!window || !channel->transport->handler_) return;
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        // The callback ids to answer with are inside the message, so one that is not a string
        // holding a JSON object is dropped without an answer.
        if (!jsc_value_is_string(value)) return;
        auto parsed = parse_json(GCharPtr(jsc_value_to_string(value)).get());
        if (!parsed.ok() || !parsed->is_object()) return;
        const Json& message = *parsed;

        bridge::InvokeRequest request;
        request.command = bridge::text_member(message, "cmd");
        request.key = bridge::text_member(message, "invokeKey");
        // On a const Json, operator[] must not be used with an absent key, hence the test first;
        // no payload means empty arguments.
        request.args = message.contains("payload") ? message["payload"] : Json::object();
        // The labels come from the channel, not from the message, so a page cannot name another
        // window as its own.
        request.window = channel->label;
        request.webview = channel->label;
        request.caller = observed_caller(nullptr, window->webview());
        uint32_t success = bridge::id_member(message, "callback");
        uint32_t failure = bridge::id_member(message, "error");
        std::string label = channel->label;
        // The answer callback copies the lookup and the label instead of keeping the channel,
        // which may be deleted before the answer arrives.
        auto lookup = channel->transport->windows_;
        channel->transport->handler_->handle(
            request, [lookup, label, success, failure](bridge::Answer answer) {
              run_on_main([lookup, label, success, failure, answer = std::move(answer)] {
                // The window is looked up again because it may have closed meanwhile; the answer
                // is then dropped. Otherwise one of the two ids is used: with callback 7 and error
                // 8, a failure goes to 8.
                if (auto target = lookup(label))
                  target->evaluate_script(bridge::channel_answer_script(
                      answer.ok ? success : failure, answer.body.dump()));
              });
            });
      }),
      channel, [](gpointer data, GClosure*) { delete static_cast<Channel*>(data); },
      G_CONNECT_DEFAULT);
  // Registered after the signal is connected, so that no message can arrive before there is a
  // receiver.
  webkit_user_content_manager_register_script_message_handler(
      content, std::string(bridge::kMessageChannel).c_str());
}

void BridgeTransport::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<BridgeTransport*>(data);
  WebKitWebView* webview = webkit_uri_scheme_request_get_web_view(request);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  std::string origin_text = origin ? origin : "*";
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!self->handler_ || !webview || !method || std::strcmp(method, "POST") != 0) {
    // Refusals are answered too, because a scheme request that is never finished would stay
    // pending in the page.
    self->answer_scheme(request, origin_text, bridge::Answer::failure("unsupported request"));
    return;
  }

  bridge::InvokeRequest invoke;
  // The + 1 skips the leading slash, so "/show-native-notification" names the command
  // "show-native-notification". An invalid escape makes the result null, which becomes an empty
  // command.
  GCharPtr command(g_uri_unescape_string(webkit_uri_scheme_request_get_path(request) + 1, nullptr));
  invoke.command = command ? command.get() : "";
  const char* key = headers ? soup_message_headers_get_one(headers, "Quellon-Invoke-Key") : nullptr;
  invoke.key = key ? key : "";
  invoke.window = label_of(webview);
  invoke.webview = invoke.window;
  invoke.caller = observed_caller(origin, webview);

  std::string body = read_body(request);
  // libsoup returns the type without its parameters, so parameters after
  // "application/octet-stream" do not prevent the match below.
  const char* type = headers ? soup_message_headers_get_content_type(headers, nullptr) : nullptr;
  if (type && std::strcmp(type, "application/octet-stream") == 0) {
    invoke.args = Json::binary(std::vector<uint8_t>(body.begin(), body.end()));
  } else {
    // An empty body is not valid JSON but stands for a call without arguments, so it becomes {}.
    auto parsed = body.empty() ? Result<Json>(Json::object()) : parse_json(body);
    if (!parsed.ok()) {
      self->answer_scheme(request, origin_text,
                          bridge::Answer::failure("the request body is not valid JSON"));
      return;
    }
    invoke.args = std::move(*parsed);
  }

  // The request stays alive until its answer, which may come from another thread; the last
  // reference moves into the main-loop task, so it is released there.
  std::shared_ptr<WebKitURISchemeRequest> held = add_ref(request);
  // Moving `held` out empties this callback, so it can serve one answer only.
  self->handler_->handle(invoke, [self, held, origin_text](bridge::Answer answer) mutable {
    run_on_main([self, held = std::move(held), origin_text, answer = std::move(answer)] {
      self->answer_scheme(held.get(), origin_text, answer);
    });
  });
}

void BridgeTransport::answer_scheme(WebKitURISchemeRequest* request, const std::string& origin,
                                    bridge::Answer answer) {
  std::string body = answer.body.dump();
  gsize size = body.size();
  // The stream gets its own copy, released with g_free, because `body` ends with this function
  // while WebKit may read the stream later.
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(
      g_memdup2(body.data(), size), static_cast<gssize>(size), g_free));
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "application/json");
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
  // No status code is set here, so Quellon-Ok is what tells a failure from a success; a script of
  // another origin can read that header only if it is exposed.
  soup_message_headers_append(headers, "Access-Control-Expose-Headers", "Quellon-Ok");
  soup_message_headers_append(headers, "Quellon-Ok", answer.ok ? "true" : "false");
  // The response takes ownership of the headers, so they are not freed here.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Ok means that the delivery was handed to the main loop, not that a listener got it. The name is
// copied because the view may end before the task runs.
Status<> BridgeTransport::emit(std::string_view event, const Json& payload) {
  std::string name(event);
  run_on_main([this, name, payload] { deliver(name, payload, std::nullopt); });
  return Ok{};
}

// Evaluates one script for each webview with listeners, passing them as pairs: ids 3 and 9 become
// [[3,9]]. A webview whose window is gone is skipped and the others still get the event.
void BridgeTransport::deliver(const std::string& event, const Json& payload,
                              const std::optional<std::string>& webview) {
  for (const auto& delivery : listeners_.deliveries(event, webview)) {
    auto window = windows_(delivery.webview);
    if (!window) continue;
    Json listeners = Json::array();
    for (const auto& listener : delivery.listeners)
      listeners.push_back({listener.id, listener.handler_id});
    window->evaluate_script(bridge::event_dispatch_script(event, payload.dump(), listeners.dump()));
  }
}

void BridgeTransport::register_event_operations(bridge::RequestHandler& handler) {
  bridge::register_event_operations(
      handler, listeners_,
      [this](const std::string& event, const Json& payload,
             const std::optional<std::string>& webview) {
        // Events raised through the bridge's operations take the same path as emit, but may name a
        // single webview. The callback holds `this`, so the transport must outlive its use by the
        // handler.
        run_on_main([this, event, payload, webview] { deliver(event, payload, webview); });
      });
}

void set_webview_label(WebKitWebView* webview, const std::string& label) {
  // The webview owns the duplicated label and frees it when it is replaced or the webview is
  // finalized. Set it before the page sends scheme requests, which otherwise carry an empty label.
  g_object_set_data_full(G_OBJECT(webview), kLabelKey, g_strdup(label.c_str()), g_free);
}

}  // namespace quellon::platform::linux_backend
