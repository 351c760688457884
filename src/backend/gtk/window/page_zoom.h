#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <optional>

namespace quellon::backend {

// A view's zoom, stepped by the zoom keys and by Ctrl with the wheel. Lives no longer than the
// view's window; the view may go first.
class PageZoom {
 public:
  // The main view's: starts at the level remembered in the view preferences and remembers each
  // new one there.
  PageZoom(WebKitWebView* webview, std::filesystem::path preferences_file);
  // Another window's: starts at `level`, remembered nowhere.
  PageZoom(WebKitWebView* webview, double level);
  ~PageZoom();
  PageZoom(const PageZoom&) = delete;
  PageZoom& operator=(const PageZoom&) = delete;

  void zoom_in();
  void zoom_out();
  void reset();

 private:
  static gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer self);
  void set(double level);

  WebKitWebView* webview_;  // weak
  std::optional<std::filesystem::path> file_;
  double smooth_delta_ = 0;  // touchpads scroll in fractions of a step
};

}  // namespace quellon::backend
