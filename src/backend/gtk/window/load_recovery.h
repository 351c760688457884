#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "backend/gtk/glib/glib_ptr.h"
#include "backend/gtk/glib/one_shot_timer.h"
#include "view/load_failure.h"
#include "view/web_process_recovery.h"

namespace quellon::backend {

// Keeps the main window's page reachable: loads it again after the web process died (backing off
// with the shell's own page between), replaces a failed load with the shell's page and retries
// it, and offers a reload when the page hangs. Main thread only; lives no longer than the view.
class LoadRecovery {
 public:
  using RestartHandler = std::function<void()>;

  // `bar_box` receives the hung-page bar above the view. `restart_with_safe_graphics` is called
  // when the web process died twice early and the renderer is not yet in its safe mode.
  LoadRecovery(WebKitWebView* webview, GtkBox* bar_box, std::string frontend_url,
               bool safe_graphics, RestartHandler restart_with_safe_graphics);
  ~LoadRecovery();
  LoadRecovery(const LoadRecovery&) = delete;
  LoadRecovery& operator=(const LoadRecovery&) = delete;

  // Reload from the keys: the shell's page tries its page again at once.
  void reload(bool bypass_cache);

 private:
  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                            gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                 gpointer self);
  static gboolean on_tls_errors(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags,
                                gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_responsive_changed(WebKitWebView*, GParamSpec*, gpointer self);
  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer self);
  static void on_bar_response(GtkInfoBar*, gint response, gpointer self);
  static void on_view_destroyed(GtkWidget*, gpointer self);

  void show_page(view::FailureCause cause, const std::string& uri);
  void retry_after(std::chrono::milliseconds delay);
  void retry_now();
  void log_shown_page();
  void show_hung_bar();
  void hide_hung_bar();

  WebKitWebView* webview_;  // null once the view is destroyed
  GtkBox* bar_box_;
  std::string frontend_url_;
  RestartHandler restart_with_safe_graphics_;
  view::WebProcessRecovery deaths_;
  GObjectPtr<GNetworkMonitor> network_;

  std::string target_;  // what the shell's page stands in for
  enum class PageLoad { None, Requested, Started };
  PageLoad page_load_ = PageLoad::None;  // the shell's own page on its way
  bool showing_page_ = false;
  int failed_attempts_ = 0;  // failed loads in a row, for the retry back-off
  OneShotTimer retry_;
  OneShotTimer unresponsive_;
  GtkWidget* hung_bar_ = nullptr;
};

}  // namespace quellon::backend
