#include "backend/gtk/window/child_windows.h"

#include <vector>

#include "backend/gtk/app/engine_settings.h"
#include "backend/gtk/app/spell_checking.h"
#include "backend/gtk/glib/glib_ptr.h"
#include "backend/gtk/window/clipboard_permission.h"
#include "backend/gtk/window/script_dialogs.h"
#include "backend/gtk/window/view_keys.h"
#include "backend/gtk/window/webview_window.h"
#include "view/work_area_fit.h"
#include "view/zoom.h"

namespace quellon::backend {
namespace {

const char* request_uri(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri ? uri : "";
}

bool is_file_url(const char* uri) {
  const char* scheme = g_uri_peek_scheme(uri);
  return scheme && g_strcmp0(scheme, "file") == 0;
}

bool is_attachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  char* disposition = nullptr;
  if (!headers || !soup_message_headers_get_content_disposition(headers, &disposition, nullptr))
    return false;
  GCharPtr owned(disposition);
  return g_ascii_strcasecmp(disposition, "attachment") == 0;
}

// An attachment, and anything else the engine cannot show, is a file to keep; 204 and 205 leave
// the page as it is.
bool is_download(WebKitResponsePolicyDecision* decision) {
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  const guint status = webkit_uri_response_get_status_code(response);
  if (status == 204 || status == 205) return false;
  return is_attachment(response) ||
         !webkit_response_policy_decision_is_mime_type_supported(decision);
}

void follow_title(WebKitWebView* view, GParamSpec*, gpointer window) {
  const char* title = webkit_web_view_get_title(view);
  gtk_window_set_title(GTK_WINDOW(window), title ? title : "");
}

}  // namespace

ChildWindows::~ChildWindows() {
  close_all();
  if (main_view_) {
    g_signal_handlers_disconnect_by_data(main_view_, this);
    g_object_remove_weak_pointer(G_OBJECT(main_view_), reinterpret_cast<gpointer*>(&main_view_));
  }
}

void ChildWindows::watch(WebviewWindow& main) {
  main_view_ = main.webview();
  g_object_add_weak_pointer(G_OBJECT(main_view_), reinterpret_cast<gpointer*>(&main_view_));
  main_window_ = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(main_view_)));
  watch_view(main_view_);
}

void ChildWindows::watch_view(WebKitWebView* view) {
  g_signal_connect(view, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
}

// A sign-in page or a document in its own window is the app's as much as the main view's page:
// the same Persian menu and dialogs (transient for its own window), and the clipboard by the same
// origin rule.
void ChildWindows::handle_as_the_main_view(WebKitWebView* view) {
  trim_context_menus(view, links_);
  answer_script_dialogs(view);
  answer_clipboard_requests(view, config_);
}

// The main view's context, so that it shares its website data; the content manager is its own,
// so the bridge's page scripts and message channel stay out. Its first text field reads the
// spelling dictionaries as the main view's does.
WebKitWebView* ChildWindows::new_child_view(WebKitWebView* opener) {
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                            webkit_web_view_get_context(opener),
                                            "user-content-manager", content.get(), nullptr));
  apply_engine_settings(view);
  read_dictionaries_on_first_text_field(content.get(), webkit_web_view_get_context(opener));
  watch_view(view);
  handle_as_the_main_view(view);
  g_signal_connect(view, "close", G_CALLBACK(on_close), this);
  return view;
}

// Framed at once, so that close_all() ends it too, and shown when the engine says it is ready.
WebKitWebView* ChildWindows::new_popup_view(WebKitWebView* opener) {
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(opener));
  watch_view(view);
  handle_as_the_main_view(view);
  g_signal_connect(view, "close", G_CALLBACK(on_close), this);
  g_signal_connect(view, "ready-to-show", G_CALLBACK(on_ready_to_show), this);
  frame(view);
  return view;
}

GtkWindow* ChildWindows::frame(WebKitWebView* view) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  // Over the app, not where the window manager finds room: the user sees where it came from.
  if (main_window_) {
    gtk_window_set_transient_for(window, main_window_);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
  }
  gtk_window_set_destroy_with_parent(window, TRUE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // The keys of a browser's window. The zoom starts at the user's reading size for the app.
  connect_view_keys(window, {.view = view,
                             .reload =
                                 [view](bool bypass_cache) {
                                   if (bypass_cache)
                                     webkit_web_view_reload_bypass_cache(view);
                                   else
                                     webkit_web_view_reload(view);
                                   return true;
                                 },
                             .quit = quit_,
                             .zoom = std::make_unique<PageZoom>(
                                 view, main_view_ ? webkit_web_view_get_zoom_level(main_view_)
                                                  : view::kDefaultZoom)});
  g_signal_connect_object(view, "notify::title", G_CALLBACK(follow_title), window,
                          static_cast<GConnectFlags>(0));
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), this);
  children_.insert(window);
  return window;
}

// The size the page asked for (or the default), within the work area of the main window's
// monitor.
void ChildWindows::show(GtkWindow* window, int width, int height) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkWindow* main = main_window_ ? gtk_widget_get_window(GTK_WIDGET(main_window_)) : nullptr;
  GdkMonitor* monitor = main ? gdk_display_get_monitor_at_window(display, main)
                             : gdk_display_get_primary_monitor(display);
  GdkRectangle area{};
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  const view::Size size = view::new_window_size({width, height}, {area.width, area.height});
  gtk_window_set_default_size(window, size.width, size.height);
  gtk_widget_show_all(GTK_WIDGET(window));
  gtk_window_present(window);
}

void ChildWindows::open_child(const std::string& url) {
  if (!main_view_) return;
  WebKitWebView* view = new_child_view(main_view_);
  show(frame(view), 0, 0);
  webkit_web_view_load_uri(view, url.c_str());
}

void ChildWindows::close_all() {
  std::vector<GtkWindow*> children(children_.begin(), children_.end());
  for (GtkWindow* window : children) gtk_widget_destroy(GTK_WIDGET(window));
  children_.clear();
}

// A window.open; the context menu's new-window items are the shell's own, through the link rule.
GtkWidget* ChildWindows::on_create(WebKitWebView* opener, WebKitNavigationAction* action,
                                   gpointer data) {
  if (!webkit_navigation_action_is_user_gesture(action)) return nullptr;
  return GTK_WIDGET(static_cast<ChildWindows*>(data)->new_popup_view(opener));
}

// The size of window.open's features, known by now.
void ChildWindows::on_ready_to_show(WebKitWebView* view, gpointer data) {
  GdkRectangle geometry{};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &geometry);
  static_cast<ChildWindows*>(data)->show(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view))),
                                         geometry.width, geometry.height);
}

void ChildWindows::on_close(WebKitWebView* view, gpointer) {
  gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(view)));
}

void ChildWindows::on_window_destroyed(GtkWidget* window, gpointer data) {
  static_cast<ChildWindows*>(data)->children_.erase(GTK_WINDOW(window));
}

gboolean ChildWindows::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<ChildWindows*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const std::string uri = request_uri(action);
      const bool by_user = webkit_navigation_action_is_user_gesture(action);
      webkit_policy_decision_ignore(decision);
      if (by_user) self->links_.open(uri);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      // A file dropped on the window would replace the app with the file.
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      if (!is_file_url(request_uri(action))) return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      if (!is_download(WEBKIT_RESPONSE_POLICY_DECISION(decision))) return FALSE;
      webkit_policy_decision_download(decision);
      return TRUE;
  }
  return FALSE;
}

}  // namespace quellon::backend
