#pragma once

#include <webkit2/webkit2.h>

namespace quellon::backend {

// The page's alert, confirm, prompt and the question before leaving a page are answered with the
// shell's own modal dialogs, transient for the view's window; the page waits, the main loop
// does not.
void answer_script_dialogs(WebKitWebView* webview);

}  // namespace quellon::backend
