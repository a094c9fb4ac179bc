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

class WindowEngine;

// opener: open_url {url}, checked natively against the table's link scopes, then handed to
// the system by the window engine.
void install_opener_plugin(PluginHost& host, WindowEngine& engine);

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
// internal_toggle_maximize. Main thread, as every command; the window commands do nothing
// while there is no window.
void install_shell_commands(PluginHost& host, const AppConfig& config, WindowEngine& engine);

}  // namespace corvane::shell
