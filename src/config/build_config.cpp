/*
 * Assembles the build-time configuration from constants, build options and the installer kind
 * recorded in the executable. make_build_config() fills the fields in dependency order: the domain
 * gives the hosts, the hosts give the origins, and the origins give the frontend address and the
 * content security policy. The icon's size is checked last, and a mismatch is its one explicit
 * failure.
 */
#include "config/build_config.h"

#include "config/build_options.h"
#include "config/build_version.h"
#include "config/installer_kind.h"

namespace quellon::embedded {
// A const at namespace scope has internal linkage by default, so the definition needs extern too
// or the link fails.
extern const std::string_view icon_rgba;
}

namespace quellon::config {
namespace {

constexpr std::string_view kProductDomain = "quellon.com";

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

}  // namespace

// In each row the first entry is the directive's name and the rest are its sources. Joining twice
// gives "base-uri 'self'; object-src 'none'", with no separator at the end.
std::string make_content_security_policy(const Origins& o) {
  const std::vector<std::vector<std::string>> directives = {
      {"default-src", "'self'", o.production_frontend, o.development_frontend},
      {"base-uri", "'self'"},
      {"object-src", "'none'"},
      {"frame-ancestors", "'none'"},
      {"connect-src", "'self'", o.production_frontend, o.api, o.development_frontend,
       o.development_api},
      {"img-src", "'self'", "data:", "blob:", o.production_frontend, o.cdn},
      {"font-src", "'self'", "data:", o.production_frontend, o.cdn},
      {"style-src", "'self'", "'unsafe-inline'", o.production_frontend, o.cdn},
      {"script-src", "'self'", "'unsafe-inline'", "'unsafe-eval'", o.production_frontend, o.cdn},
      {"form-action", "'self'", o.production_frontend},
  };
  std::vector<std::string> texts;
  for (const auto& directive : directives) texts.push_back(join(directive, " "));
  return join(texts, "; ");
}

Result<BuildConfig> make_build_config() {
  BuildConfig c;
  c.product_name = "Quellon Office";
  c.version = std::string(build_version());
  c.identifier = std::string(kIdentifier);
  c.package_description = "Quellon Office Desktop";
  c.package_name = "quellon-office-desktop";
  c.author = "Quellon";

  c.product_domain = std::string(kProductDomain);
  c.office_host = "office." + c.product_domain;
  c.api_host = "api." + c.product_domain;
  c.cdn_host = "cdn." + c.product_domain;
  c.origins = {
      .production_frontend = "https://" + c.office_host,
      .api = "https://" + c.api_host,
      .cdn = "https://" + c.cdn_host,
      .development_frontend = "http://localhost:3002",
      .development_api = "http://localhost:8000",
  };

  c.development = QUELLON_DEVELOPMENT_BUILD;
  c.frontend_url =
      (c.development ? c.origins.development_frontend : c.origins.production_frontend) + "/";
  // Fields not named here keep the defaults of WindowOptions, such as resizable and visible.
  c.main_window = {
      .label = std::string(kMainWindowLabel),
      .url = "index.html",
      .title = c.product_name,
      .width = 1280,
      .height = 820,
      .min_width = 960,
      .min_height = 640,
  };
  c.content_security_policy = make_content_security_policy(c.origins);
  c.capabilities = {"default"};

  c.updater = {
      .endpoints = {QUELLON_UPDATE_ENDPOINT},
      .pubkey = QUELLON_UPDATE_PUBKEY,
      .windows_install_mode = "passive",
      .extra_ca_file = QUELLON_UPDATE_CA_FILE,
      .bundle_type = recorded_installer_kind(),
  };
  // Takes its values from c.updater, which therefore has to be filled first.
  c.plugin_settings = {{"updater",
                        {{"endpoints", c.updater.endpoints},
                         {"pubkey", c.updater.pubkey},
                         {"windows", {{"installMode", c.updater.windows_install_mode}}}}}};

  // This is a view, so the pixels are not copied and must outlive the configuration.
  c.default_icon_rgba = embedded::icon_rgba;
  c.icon_files = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                  "icons/icon.ico"};

  // 32 x 32 pixels of 4 bytes make 4096; any other length fails here, before a reader can index
  // past the data.
  if (c.default_icon_rgba.size() != kIconRgbaBytes)
    return fail("the default window icon is not 32 x 32 RGBA");
  return c;
}

}  // namespace quellon::config
