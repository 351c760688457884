#pragma once

#include <webkit2/webkit2.h>

namespace quellon::backend {

// The page's context menu holds only the items that work in this window, with Persian labels,
// and the spelling suggestions.
void trim_context_menus(WebKitWebView* webview);

}  // namespace quellon::backend
