#pragma once
// The updater plugin: "plugin:updater|check", "download", "install" and
// "download_and_install", served by the updater's commands (shell/updater/plugin_commands.hpp).
#include <filesystem>

#include "shell/app_config.hpp"
#include "shell/plugin_host.hpp"
#include "shell/updater/updater.hpp"

namespace corvane::shell {

// The updater's settings from the configuration: its one endpoint, its public key and the
// program's version; `program` is the file an install replaces (the running executable).
updater::UpdaterSettings updater_settings(const AppConfig& config, std::filesystem::path program);

// The commands live as long as the host; destroying the host ends a download under way.
void install_updater_plugin(PluginHost& host, updater::UpdaterSettings settings);

}  // namespace corvane::shell
