/*
 * Sorts a new-window link by its parsed origin and scheme into a child window, the system's
 * handler or nothing.
 */
#include "commands/new_window_link.h"

#include <algorithm>

#include "commands/open_external_url.h"
#include "config/access_policy.h"
#include "url/url.h"

namespace quellon::commands {

NewWindowLink new_window_link(std::string_view text, const config::BuildConfig& config) {
  const auto url = url::parse(text);
  if (!url) return {};
  const std::string origin = url->origin();
  // The frontend test comes first because `allowed_external_url` refuses web addresses on the
  // product domain.
  if (origin == config.origins.production_frontend || origin == config.origins.development_frontend)
    return {NewWindowLink::Target::ChildWindow, url->href()};

  const auto& handled = config::kOpenerProtocols;
  if (std::find(handled.begin(), handled.end(), url->protocol()) == handled.end()) return {};
  // This check can still refuse a URL whose scheme passed, which then opens nowhere.
  auto allowed = allowed_external_url(text, config.product_domain);
  if (!allowed.ok()) return {};
  return {NewWindowLink::Target::SystemHandler, std::move(*allowed)};
}

}  // namespace quellon::commands
