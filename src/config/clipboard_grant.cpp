/*
 * Tells whether a page's origin equals the production or development frontend. Both sides are
 * parsed first, so an explicit default port still matches, and unparsable text is refused.
 */
#include "config/clipboard_grant.h"

#include "config/access_policy.h"

namespace quellon::config {

bool clipboard_read_granted(const BuildConfig& config, std::string_view page_origin) {
  auto origin = parse_origin_text(page_origin);
  if (!origin.ok()) return false;
  for (const std::string& frontend :
       {config.origins.production_frontend, config.origins.development_frontend}) {
    auto allowed = parse_origin_text(frontend);
    if (allowed.ok() && *allowed == *origin) return true;
  }
  return false;
}

}  // namespace quellon::config
