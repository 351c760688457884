#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>

namespace quellon::backend {

// The page's zoom: set from the view preferences at start, stepped by the zoom keys and by
// Ctrl with the wheel, and remembered there.
class PageZoom {
 public:
  PageZoom(WebKitWebView* webview, std::filesystem::path preferences_file);
  ~PageZoom();
  PageZoom(const PageZoom&) = delete;
  PageZoom& operator=(const PageZoom&) = delete;

  void zoom_in();
  void zoom_out();
  void reset();

 private:
  static gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer self);
  void set(double level);

  WebKitWebView* webview_;
  std::filesystem::path file_;
  double smooth_delta_ = 0;  // touchpads scroll in fractions of a step
};

}  // namespace quellon::backend
