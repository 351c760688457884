/*
 * Finds the window labelled "main" and reveals it, or returns without one.
 */
#include "background/reveal.h"

namespace quellon::background {

void reveal_main_window(platform::App& app) {
  auto window = app.window("main");
  if (!window) return;
  (void)window->show();
  (void)window->focus();
}

}  // namespace quellon::background
