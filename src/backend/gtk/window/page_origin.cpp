/*
 * Parses the view's current URI afresh on each call and builds the host and origin strings from
 * it, an empty string standing for no usable host.
 */
#include "backend/gtk/window/page_origin.h"

#include "backend/gtk/glib/glib_ptr.h"

namespace quellon::backend {
namespace {

GUriPtr page_uri(WebKitWebView* webview) {
  const char* uri = webkit_web_view_get_uri(webview);
  GUriPtr parsed(uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr);
  if (!parsed || !g_uri_get_host(parsed.get()) || !*g_uri_get_host(parsed.get())) return nullptr;
  return parsed;
}

}  // namespace

std::string page_host(WebKitWebView* webview) {
  GUriPtr uri = page_uri(webview);
  if (!uri) return {};
  std::string host = g_uri_get_host(uri.get());
  // GLib gives an IPv6 host without brackets: ::1 with port 3002 becomes [::1]:3002.
  if (host.find(':') != std::string::npos) host = "[" + host + "]";  // IPv6
  if (int port = g_uri_get_port(uri.get()); port != -1) host += ":" + std::to_string(port);
  return host;
}

std::string page_origin(WebKitWebView* webview) {
  GUriPtr uri = page_uri(webview);
  if (!uri) return {};
  return std::string(g_uri_get_scheme(uri.get())) + "://" + page_host(webview);
}

}  // namespace quellon::backend
