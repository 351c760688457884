#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace quellon::backend {

// The host of the view's page with its port when it has one ("localhost:3002"); empty when the
// page has no host.
std::string page_host(WebKitWebView* webview);
// The page's origin as "scheme://host[:port]"; empty when it has no host.
std::string page_origin(WebKitWebView* webview);

}  // namespace quellon::backend
