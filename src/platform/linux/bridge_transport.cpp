#include "platform/linux/bridge_transport.h"

#include <cstdint>
#include <cstring>

#include "bridge/page_scripts.h"
#include "platform/linux/main_thread.h"
#include "platform/linux/webview_window.h"

namespace quellon::platform::linux_backend {
namespace {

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
  if (!text) return caller;
  GUri* uri = g_uri_parse(text, G_URI_FLAGS_NONE, nullptr);
  if (!uri) return caller;
  auto lower = [](const char* s) {
    std::string out = s ? s : "";
    for (char& c : out) c = g_ascii_tolower(c);
    return out;
  };
  caller.origin.scheme = lower(g_uri_get_scheme(uri));
  caller.origin.host = lower(g_uri_get_host(uri));
  if (g_uri_get_port(uri) > 0) caller.origin.port = static_cast<uint16_t>(g_uri_get_port(uri));
  g_uri_unref(uri);
  return caller;
}

std::string read_body(WebKitURISchemeRequest* request) {
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  std::string body;
  if (!stream) return body;
  char buffer[16384];
  gssize n;
  while ((n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr)) > 0)
    body.append(buffer, static_cast<size_t>(n));
  g_object_unref(stream);
  return body;
}

// Members of what the page sends, read without trusting their kinds: a missing member or one of
// another kind reads as empty (a null, "" or 0).
const Json& member(const Json& object, const char* key) {
  static const Json none;
  if (!object.is_object()) return none;
  auto found = object.find(key);
  return found == object.end() ? none : *found;
}

std::string text_member(const Json& object, const char* key) {
  const Json& value = member(object, key);
  return value.is_string() ? value.get<std::string>() : std::string();
}

uint32_t id_member(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (!value.is_number_unsigned() || value.get<uint64_t>() > UINT32_MAX) return 0;
  return value.get<uint32_t>();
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
  std::string signal = "script-message-received::" + std::string(bridge::kMessageChannel);
  g_signal_connect_data(
      content, signal.c_str(),
      G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
        auto* channel = static_cast<Channel*>(data);
        auto window = channel->transport->windows_(channel->label);
        if (!window || !channel->transport->handler_) return;
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        if (!jsc_value_is_string(value)) return;
        char* text = jsc_value_to_string(value);
        auto parsed = parse_json(text);
        g_free(text);
        if (!parsed.ok() || !parsed->is_object()) return;
        const Json& message = *parsed;

        bridge::InvokeRequest request;
        request.command = text_member(message, "cmd");
        request.key = text_member(message, "invokeKey");
        request.args = message.contains("payload") ? message["payload"] : Json::object();
        request.window = channel->label;
        request.webview = channel->label;
        request.caller = observed_caller(nullptr, window->webview());
        uint32_t success = id_member(message, "callback");
        uint32_t failure = id_member(message, "error");
        std::string label = channel->label;
        auto lookup = channel->transport->windows_;
        channel->transport->handler_->handle(
            request, [lookup, label, success, failure](bridge::Answer answer) {
              run_on_main([lookup, label, success, failure, answer = std::move(answer)] {
                if (auto target = lookup(label))
                  target->evaluate_script(bridge::channel_answer_script(
                      answer.ok ? success : failure, answer.body.dump()));
              });
            });
      }),
      channel, [](gpointer data, GClosure*) { delete static_cast<Channel*>(data); },
      G_CONNECT_DEFAULT);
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
    self->answer_scheme(request, origin_text, bridge::Answer::failure("unsupported request"));
    return;
  }

  bridge::InvokeRequest invoke;
  char* command = g_uri_unescape_string(webkit_uri_scheme_request_get_path(request) + 1, nullptr);
  invoke.command = command ? command : "";
  g_free(command);
  const char* key = headers ? soup_message_headers_get_one(headers, "Quellon-Invoke-Key") : nullptr;
  invoke.key = key ? key : "";
  invoke.window = label_of(webview);
  invoke.webview = invoke.window;
  invoke.caller = observed_caller(origin, webview);

  std::string body = read_body(request);
  const char* type = headers ? soup_message_headers_get_content_type(headers, nullptr) : nullptr;
  if (type && std::strcmp(type, "application/octet-stream") == 0) {
    invoke.args = Json::binary(std::vector<uint8_t>(body.begin(), body.end()));
  } else {
    auto parsed = body.empty() ? Result<Json>(Json::object()) : parse_json(body);
    if (!parsed.ok()) {
      self->answer_scheme(request, origin_text,
                          bridge::Answer::failure("the request body is not valid JSON"));
      return;
    }
    invoke.args = std::move(*parsed);
  }

  g_object_ref(request);
  self->handler_->handle(invoke, [self, request, origin_text](bridge::Answer answer) {
    run_on_main([self, request, origin_text, answer = std::move(answer)] {
      self->answer_scheme(request, origin_text, answer);
      g_object_unref(request);
    });
  });
}

void BridgeTransport::answer_scheme(WebKitURISchemeRequest* request, const std::string& origin,
                                    bridge::Answer answer) {
  std::string body = answer.body.dump();
  gsize size = body.size();
  GInputStream* stream = g_memory_input_stream_new_from_data(g_memdup2(body.data(), size),
                                                             static_cast<gssize>(size), g_free);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "application/json");
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
  soup_message_headers_append(headers, "Access-Control-Expose-Headers", "Quellon-Ok");
  soup_message_headers_append(headers, "Quellon-Ok", answer.ok ? "true" : "false");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

Status<> BridgeTransport::emit(std::string_view event, const Json& payload) {
  std::string name(event);
  run_on_main([this, name, payload] { deliver(name, payload, std::nullopt); });
  return Ok{};
}

void BridgeTransport::emit_to(const std::string& webview, const std::string& event,
                              const Json& payload) {
  run_on_main([this, webview, event, payload] { deliver(event, payload, webview); });
}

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
  using bridge::Answer;
  auto event_name = [](const Json& args) { return text_member(args, "event"); };
  handler.register_operation("event.listen", [this, event_name](const bridge::InvokeRequest& r,
                                                                bridge::Responder respond) {
    std::string event = event_name(r.args);
    if (event.empty() || !r.args.contains("handler") || !r.args["handler"].is_number_unsigned())
      return respond(Answer::failure("event.listen needs an event name and a handler"));
    respond(
        Answer::success(listeners_.listen(r.webview, event, r.args["handler"].get<uint32_t>())));
  });
  handler.register_operation("event.unlisten", [this, event_name](const bridge::InvokeRequest& r,
                                                                  bridge::Responder respond) {
    std::string event = event_name(r.args);
    if (event.empty() || !r.args.contains("eventId") || !r.args["eventId"].is_number_unsigned())
      return respond(Answer::failure("event.unlisten needs an event name and a listener id"));
    listeners_.unlisten(r.webview, event, r.args["eventId"].get<uint32_t>());
    respond(Answer::success(nullptr));
  });
  handler.register_operation(
      "event.emit", [this, event_name](const bridge::InvokeRequest& r, bridge::Responder respond) {
        std::string event = event_name(r.args);
        if (event.empty()) return respond(Answer::failure("event.emit needs an event name"));
        (void)emit(event, member(r.args, "payload"));
        respond(Answer::success(nullptr));
      });
  handler.register_operation("event.emit_to", [this, event_name](const bridge::InvokeRequest& r,
                                                                 bridge::Responder respond) {
    std::string event = event_name(r.args);
    const Json& target = member(r.args, "target");
    std::string label =
        target.is_string() ? target.get<std::string>() : text_member(target, "label");
    if (event.empty() || label.empty())
      return respond(Answer::failure("event.emit_to needs a target and an event name"));
    emit_to(label, event, member(r.args, "payload"));
    respond(Answer::success(nullptr));
  });
}

void set_webview_label(WebKitWebView* webview, const std::string& label) {
  g_object_set_data_full(G_OBJECT(webview), kLabelKey, g_strdup(label.c_str()), g_free);
}

}  // namespace quellon::platform::linux_backend
