#pragma once
// The shell's own plugins, each installed into the plugin host in start-up order.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/app_config.hpp"
#include "shell/plugin_host.hpp"

namespace corvane::shell {

class ShellWindow;

// Hands an allowed link to the system's handler for its scheme (no shell involved).
std::expected<void, std::string> open_with_system(const std::string& url);

// opener: open_url {url}, checked natively against the table's link scopes.
void install_opener_plugin(PluginHost& host);

// deep-link: get_current; the launch's own link is the first current link.
struct DeepLinks {
  std::optional<std::vector<std::string>> current;
};
void install_deep_link_plugin(PluginHost& host, DeepLinks& links);
// Makes `link` the current link and announces it as "deep-link://new-url".
void take_deep_link(const PluginHost& host, DeepLinks& links, const std::string& link);

// process: restart. `restart` starts the program anew and ends this instance.
void install_process_plugin(PluginHost& host, std::function<std::expected<void, std::string>()> restart);

// app|version, event|listen and unlisten, window|set_theme, start_dragging and
// internal_toggle_maximize. `window` is reached once it exists.
void install_shell_commands(PluginHost& host, const AppConfig& config, std::function<ShellWindow*()> window);

}  // namespace corvane::shell
