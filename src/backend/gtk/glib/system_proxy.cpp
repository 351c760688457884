/*
 * Asks GIO synchronously for the proxies of one URL and walks the answer in its order, stopping at
 * the first entry that is direct or has a listed scheme. A failed lookup and a list without a
 * match both end as failures.
 */
#include "backend/gtk/glib/system_proxy.h"

#include <gio/gio.h>

#include <array>
#include <memory>
#include <string_view>

#include "backend/gtk/glib/glib_ptr.h"

namespace quellon::backend {
namespace {

constexpr std::string_view kDirect = "direct://";
constexpr std::array<std::string_view, 6> kUsableSchemes = {
    "http://", "https://", "socks4://", "socks4a://", "socks5://", "socks5h://"};

}  // namespace

Result<std::string> system_proxy_for(const std::string& url) {
  GErrorSlot error;
  std::unique_ptr<gchar*, ReleaseWith<g_strfreev>> proxies(
      g_proxy_resolver_lookup(g_proxy_resolver_get_default(), url.c_str(), nullptr, error.out()));
  if (!proxies)
    return fail("could not find the proxy for " + url + ": " +
                (error.is_set() ? error.message() : std::string("no answer")));
  for (gchar** proxy = proxies.get(); *proxy; ++proxy) {
    const std::string_view candidate(*proxy);
    if (candidate == kDirect) return std::string();
    for (auto scheme : kUsableSchemes)
      if (candidate.starts_with(scheme)) return std::string(candidate);
  }
  return fail("the proxy settings offer no proxy that can be used for " + url);
}

}  // namespace quellon::backend
