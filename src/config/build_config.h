#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace quellon::config {

// The label of the window the application opens at start, and of its webview.
inline constexpr std::string_view kMainWindowLabel = "main";
// The application's identifier (bus name, socket and data folder names); known before the
// configuration is built, so that a later launch can hand over without building it.
inline constexpr std::string_view kIdentifier = "com.quellon.officedesktop";

struct WindowOptions {
  std::string label;
  std::string url;  // page name relative to the frontend address
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool resizable = true;
  // maximizable, minimizable, focused, shadow and drag_drop_enabled are read by nothing: each
  // states what a GTK window and its web view do anyway (maximise and minimise buttons, focus
  // when first shown, the frame's shadow, file drops onto the page), so changing one changes
  // nothing.
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool focused = true;
  bool decorated = true;
  bool shadow = true;
  bool fullscreen = false;
  bool maximized = false;
  bool drag_drop_enabled = true;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;                // base64 of a minisign public-key file
  std::string windows_install_mode;  // the Windows installer's mode; kept for the settings map
  std::string extra_ca_file;         // empty unless a build adds a trust root (tests)
  std::string bundle_type;           // installer kind recorded in the executable
};

struct Origins {
  std::string production_frontend;
  std::string api;
  std::string cdn;
  std::string development_frontend;
  std::string development_api;  // named only in the content-security policy
};

// The whole build-time configuration: one immutable value, constructed once at startup.
struct BuildConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  // Package metadata, read by nothing: packaging/packaging.cmake sets the package's own.
  std::string package_description;
  std::string package_name;  // also names the program in the command line's answers
  std::string author;        // package metadata, like package_description

  std::string product_domain;
  std::string office_host;
  // The hosts the API and CDN origins are made from; code reads the origins.
  std::string api_host;
  std::string cdn_host;
  Origins origins;

  bool development = false;
  std::string frontend_url;  // the address the main window loads
  WindowOptions main_window;
  // Kept as the configuration's value and read by nothing: the shell serves no page of its own
  // for it to apply to, and the remote pages bring their own policy.
  std::string content_security_policy;
  // The one capability's name; its content is the access policy (config/access_policy.h).
  std::vector<std::string> capabilities;
  UpdaterSettings updater;
  // The updater's settings as a map from service name to settings. The updater reads `updater`;
  // this form is kept as the configuration's record.
  Json plugin_settings;

  std::string_view default_icon_rgba;  // 32 x 32 RGBA, 4096 bytes
  // The package's icon files as the configuration lists them; packaging/packaging.cmake installs
  // the Linux icons.
  std::vector<std::string> icon_files;
};

inline constexpr int kIconSize = 32;
// The default icon's length: kIconSize x kIconSize pixels of RGBA.
inline constexpr std::size_t kIconRgbaBytes = std::size_t{kIconSize} * kIconSize * 4;

// Builds the configuration from the build's constants. Fails only on a fault in the build itself
// (for instance an icon of the wrong size), which startup treats as fatal.
Result<BuildConfig> make_build_config();

std::string make_content_security_policy(const Origins& origins);

}  // namespace quellon::config
