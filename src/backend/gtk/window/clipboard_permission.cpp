/*
 * Settles a page's clipboard permission requests by passing the view's page origin, read when the
 * request arrives, to config::clipboard_read_granted().
 */
#include "backend/gtk/window/clipboard_permission.h"

#include "backend/gtk/window/page_origin.h"
#include "config/clipboard_grant.h"

namespace quellon::backend {
namespace {

gboolean on_permission_request(WebKitWebView* webview, WebKitPermissionRequest* request,
                               gpointer data) {
  if (!WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return FALSE;  // the engine's default
  const auto* config = static_cast<const config::BuildConfig*>(data);
  if (config::clipboard_read_granted(*config, page_origin(webview)))
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
  // TRUE marks the request as handled, with the allow or deny above as its answer.
  return TRUE;
}

}  // namespace

void answer_clipboard_requests(WebKitWebView* webview, const config::BuildConfig& config) {
  // The const is dropped only to fit gpointer; the handler casts it back.
  g_signal_connect(webview, "permission-request", G_CALLBACK(on_permission_request),
                   const_cast<config::BuildConfig*>(&config));
}

}  // namespace quellon::backend
