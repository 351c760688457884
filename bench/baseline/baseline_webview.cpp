// The least a WebKitGTK program does to show a page: a GTK window holding one web view that
// loads the URL given on the command line. With --echo it also answers the page's script
// messages on the channel "echo" by evaluating `window.__echoAnswer(<message>)`, the bare
// round trip that the shell's bridge adds its work to.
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
