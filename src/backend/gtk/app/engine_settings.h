#pragma once

#include <webkit2/webkit2.h>

namespace quellon::backend {

// The engine settings of every view the shell creates (a popup shares its opener's):
// - no accelerated compositing: measured with the peers benchmark (bench/peers/RESULTS.md),
//   compositing layers held about a quarter of the process tree's memory after an inbox page
//   loaded, and the office application's pages (tables, text, forms) need none of it. The other
//   candidates measured there (cache model, WebGL, Web Audio, media, 2D canvas acceleration) gave
//   nothing measurable and stay at the engine's defaults;
// - a page or frame that declares no character set is read as UTF-8, not the engine's Latin-1,
//   which turns Persian text (and a title) into mojibake.
void apply_engine_settings(WebKitWebView* webview);

}  // namespace quellon::backend
