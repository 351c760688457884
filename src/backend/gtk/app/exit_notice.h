#pragma once

#include <webkit2/webkit2.h>

#include <functional>

namespace quellon::backend {

// Tells the page in `webview` that the shell ends (view/exit_notice.h) and calls `done` once: when
// the page's handlers have run and their requests have had a moment, at the latest after the
// budget. Main thread only.
void tell_page_of_exit(WebKitWebView* webview, std::function<void()> done);

}  // namespace quellon::backend
