/*
 * Changes the view's WebKitSettings object, so views sharing it are affected too.
 */
#include "backend/gtk/window/back_forward.h"

namespace quellon::backend {

void load_pages_afresh_on_back_forward(WebKitWebView* webview) {
  webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(webview), FALSE);
}

}  // namespace quellon::backend
