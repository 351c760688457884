#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "view/context_menu.h"

namespace quellon::backend {

// How the menu's link items reach the shell's link rule: where it sends a link (which items the
// menu offers), and opening one through it.
struct ContextMenuLinks {
  std::function<view::LinkDestination(const std::string& url)> destination;
  std::function<void(const std::string& url)> open;
};

// The page's context menu holds only the items that work in this window, with Persian labels,
// and the spelling suggestions.
void trim_context_menus(WebKitWebView* webview, ContextMenuLinks links);

}  // namespace quellon::backend
