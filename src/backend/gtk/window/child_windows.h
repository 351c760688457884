#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <set>
#include <string>

namespace quellon::backend {

class WebviewWindow;

// The main window's new windows. A child window is a web view on the main view's context (same
// website data) with a content manager of its own, so no page script of the shell and no bridge.
// window.open gets none (the engine would give it the opener's content manager). Links the user
// opens in a new window (a new-window navigation, the context menu's "Open Link in New Window") go
// to `open_link`, which decides; open_child() is its way back. Navigations to file: never replace a
// page, and responses the engine cannot show are downloaded. Child windows are transient for the
// main window and closed with close_all(). Main thread.
class ChildWindows {
 public:
  using OpenLink = std::function<void(const std::string& url)>;

  explicit ChildWindows(OpenLink open_link) : open_link_(std::move(open_link)) {}
  ~ChildWindows();
  ChildWindows(const ChildWindows&) = delete;
  ChildWindows& operator=(const ChildWindows&) = delete;

  void watch(WebviewWindow& main);
  // A child window on `url`, shown at once.
  void open_child(const std::string& url);
  void close_all();

 private:
  void watch_view(WebKitWebView* view);
  WebKitWebView* new_child_view(WebKitWebView* opener);
  GtkWindow* frame(WebKitWebView* view);
  void show(GtkWindow* window, int width, int height);

  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static void on_close(WebKitWebView* view, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_window_destroyed(GtkWidget* window, gpointer self);

  OpenLink open_link_;
  WebKitWebView* main_view_ = nullptr;
  GtkWindow* main_window_ = nullptr;
  std::set<GtkWindow*> children_;  // owned by GTK as toplevels, destroyed by close_all()
};

}  // namespace quellon::backend
