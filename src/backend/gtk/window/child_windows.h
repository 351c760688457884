#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <set>
#include <string>

#include "backend/gtk/window/context_menu.h"
#include "config/build_config.h"

namespace quellon::backend {

class WebviewWindow;

// The main window's new windows. A link the user opens in a new window (a new-window
// navigation) goes to `open_link`, which decides; open_child() is its way back: a web view on the
// main view's context (same website data) with a content manager of its own, so no page script of
// the shell. A window.open from a user gesture gets a popup: a view related to its opener, as the
// engine requires, which so shares the opener's page scripts and message channel. It gets no
// working bridge: the bridge script stands down in a page with an opener, the scheme refuses a
// view without a label, and the channel counts only the token that the main view's document
// alone is handed. A window.open without a gesture gets none. Navigations to file: never replace
// a page, and responses the engine cannot show are downloaded. Both kinds get the main view's
// context menu (its link items through `links`), script dialogs, clipboard rule and keys: their
// own reload, history, zoom (from the main view's level, remembered nowhere) and close, and
// `quit`. Child windows are transient for the main window and closed with close_all(). Main
// thread; `config` outlives the windows.
class ChildWindows {
 public:
  ChildWindows(ContextMenuLinks links, const config::BuildConfig& config,
               std::function<void()> quit)
      : links_(std::move(links)), config_(config), quit_(std::move(quit)) {}
  ~ChildWindows();
  ChildWindows(const ChildWindows&) = delete;
  ChildWindows& operator=(const ChildWindows&) = delete;

  void watch(WebviewWindow& main);
  // A child window on `url`, shown at once.
  void open_child(const std::string& url);
  void close_all();

 private:
  void watch_view(WebKitWebView* view);
  void handle_as_the_main_view(WebKitWebView* view);
  WebKitWebView* new_child_view(WebKitWebView* opener);
  WebKitWebView* new_popup_view(WebKitWebView* opener);
  GtkWindow* frame(WebKitWebView* view);
  void show(GtkWindow* window, int width, int height);

  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static void on_ready_to_show(WebKitWebView* view, gpointer self);
  static void on_close(WebKitWebView* view, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_window_destroyed(GtkWidget* window, gpointer self);

  ContextMenuLinks links_;  // `open` is the link rule for new-window navigations too
  const config::BuildConfig& config_;
  std::function<void()> quit_;
  WebKitWebView* main_view_ = nullptr;
  GtkWindow* main_window_ = nullptr;
  std::set<GtkWindow*> children_;  // owned by GTK as toplevels, destroyed by close_all()
};

}  // namespace quellon::backend
