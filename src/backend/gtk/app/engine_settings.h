#pragma once

#include <webkit2/webkit2.h>

namespace quellon::backend {

// The main window's view paints without the engine's accelerated compositing. Measured with the
// peers benchmark (bench/peers/RESULTS.md), compositing layers held about a quarter of the process
// tree's memory after an inbox page loaded, and the office application's pages (tables, text,
// forms) need none of it. The other candidates measured there (cache model, WebGL, Web Audio,
// media, 2D canvas acceleration) gave nothing measurable and stay at the engine's defaults.
void paint_without_compositing(WebKitWebView* webview);

}  // namespace quellon::backend
