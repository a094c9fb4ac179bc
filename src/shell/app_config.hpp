#pragma once
// The application configuration, compiled in. config/app.json and config/granted-commands.json
// are turned into app_config_data.cpp at build time (tools/config-gen); nothing here is read
// from a file or the environment at run time.
#include <span>
#include <string_view>

namespace corvane::shell {

struct WindowConfig {
  std::string_view label;
  std::string_view title;
  std::string_view url;  // the embedded page the window opens
  double width;          // initial inner size, logical pixels
  double height;
  double min_width;
  double min_height;
  bool drag_drop_enabled;      // native file-drop handling of the webview
  bool background_throttling;  // false: the page's timers run on while hidden
};

struct AppConfig {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
  std::string_view cloud_origin;  // the one setting shared by the policy, updater and page
  WindowConfig window;
  std::string_view content_security_policy;  // before completion with script hashes
  std::span<const std::string_view> deep_link_schemes;
  std::span<const std::string_view> updater_endpoints;
  std::string_view updater_pubkey;  // Base64 of a minisign public-key file
  std::string_view dev_url;
};

// Who may call the granted plugin commands, and which: the names are full command names
// ("plugin:<plugin>|<command>") in byte order.
struct GrantTable {
  std::string_view window;  // glob pattern of the window label
  bool local_only;          // only pages the program serves itself
  std::span<const std::string_view> commands;
  std::span<const std::string_view> opener_allowed_urls;  // glob patterns, e.g. "https://*"
};

const AppConfig& app_config();
const GrantTable& grant_table();

}  // namespace corvane::shell
