#pragma once

#include <webkit2/webkit2.h>

#include "config/build_config.h"

namespace quellon::backend {

// Answers the page's requests to read the clipboard (the engine asks only after a user gesture,
// for content another program copied): granted to the frontend origins, refused elsewhere.
// `config` outlives the view.
void answer_clipboard_requests(WebKitWebView* webview, const config::BuildConfig& config);

}  // namespace quellon::backend
