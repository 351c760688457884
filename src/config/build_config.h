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
  std::string pubkey;  // base64 of a minisign public-key file
  std::string windows_install_mode;
  std::string extra_ca_file;  // empty unless a build adds a trust root (tests)
  std::string bundle_type;    // installer kind recorded in the executable
};

struct Origins {
  std::string production_frontend;
  std::string api;
  std::string cdn;
  std::string development_frontend;
  std::string development_api;
};

// The whole build-time configuration: one immutable value, constructed once at startup.
struct BuildConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_description;
  std::string package_name;
  std::string author;

  std::string product_domain;
  std::string office_host;
  std::string api_host;
  std::string cdn_host;
  Origins origins;

  bool development = false;
  std::string frontend_url;  // the address the main window loads
  WindowOptions main_window;
  std::string content_security_policy;
  std::vector<std::string> capabilities;
  UpdaterSettings updater;
  Json plugin_settings;  // service name -> settings, as handed to the platform services

  std::string_view default_icon_rgba;  // 32 x 32 RGBA, 4096 bytes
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
