#pragma once

#include <webkit2/webkit2.h>

namespace quellon::backend {

// Back and forward load the page afresh instead of restoring it from the engine's back/forward
// cache. The bridge ties the invoke token and the event listeners to each committed document; a
// restored document would run no document-start script, keep the token of a document the bridge
// has let go and have lost its listeners. The app's own navigation goes through the history API,
// which the cache does not touch, so only whole-document back and forward pay a load.
void load_pages_afresh_on_back_forward(WebKitWebView* webview);

}  // namespace quellon::backend
