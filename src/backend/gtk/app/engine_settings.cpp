/*
 * Changes the view's existing settings object in place, so settings not named here keep the values
 * they had.
 */
#include "backend/gtk/app/engine_settings.h"

namespace quellon::backend {

void apply_engine_settings(WebKitWebView* webview) {
  WebKitSettings* settings = webkit_web_view_get_settings(webview);
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_default_charset(settings, "utf-8");
}

}  // namespace quellon::backend
