#include "backend/gtk/app/engine_settings.h"

namespace quellon::backend {

void paint_without_compositing(WebKitWebView* webview) {
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(webview),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace quellon::backend
