// The least a WebKitGTK program does to show a page: a GTK window holding one web view that
// loads the URL given on the command line. With --echo it also answers the page's script
// messages on the channel "echo" by evaluating `window.__echoAnswer(<message>)`, and POSTs to
// quellon-ipc://localhost/ with their own body, as the shell answers: the bare round trips of
// both transports that the shell's bridge adds its work to.
//
//   baseline_webview [--echo] URL
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void on_echo(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer webview) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* json = jsc_value_to_json(value, 0);
  std::string script = "window.__echoAnswer(" + std::string(json ? json : "null") + ");";
  g_free(json);
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(webview), script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

// The request body back as JSON, with the headers the shell's answers carry.
void on_scheme_echo(WebKitURISchemeRequest* request, gpointer) {
  SoupMessageHeaders* asked = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = asked ? soup_message_headers_get_one(asked, "Origin") : nullptr;
  std::string body;
  if (GInputStream* stream = webkit_uri_scheme_request_get_http_body(request)) {
    char buffer[16384];
    gssize n;
    while ((n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr)) > 0)
      body.append(buffer, static_cast<size_t>(n));
    g_object_unref(stream);
  }
  GInputStream* answer = g_memory_input_stream_new_from_data(
      g_memdup2(body.data(), body.size()), static_cast<gssize>(body.size()), g_free);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(answer, body.size());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "application/json");
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin ? origin : "*");
  soup_message_headers_append(headers, "Access-Control-Expose-Headers", "Quellon-Ok");
  soup_message_headers_append(headers, "Quellon-Ok", "true");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(answer);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  bool echo = argc == 3 && std::strcmp(argv[1], "--echo") == 0;
  if (argc != 2 && !echo) {
    std::fprintf(stderr, "usage: %s [--echo] URL\n", argv[0]);
    return 2;
  }
  const char* url = argv[argc - 1];

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  GtkWidget* webview = webkit_web_view_new_with_user_content_manager(content);
  if (echo) {
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "quellon-ipc", on_scheme_echo, nullptr,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "quellon-ipc");
    webkit_security_manager_register_uri_scheme_as_secure(security, "quellon-ipc");
    g_signal_connect(content, "script-message-received::echo", G_CALLBACK(on_echo), webview);
    webkit_user_content_manager_register_script_message_handler(content, "echo");
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);  // the shell's size
  gtk_container_add(GTK_CONTAINER(window), webview);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(webview), url);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
