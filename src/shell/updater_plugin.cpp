#include "shell/updater_plugin.hpp"

#include <memory>
#include <string>

#include "shell/updater/plugin_commands.hpp"

namespace corvane::shell {

updater::UpdaterSettings updater_settings(const AppConfig& config, std::filesystem::path program) {
  updater::UpdaterSettings settings;
  if (!config.updater_endpoints.empty()) settings.endpoint = std::string(config.updater_endpoints.front());
  settings.pubkey = std::string(config.updater_pubkey);
  settings.current_version = std::string(config.version);
  settings.program = std::move(program);
  return settings;
}

void install_updater_plugin(PluginHost& host, updater::UpdaterSettings settings) {
  const PluginHost* events = &host;
  auto commands = std::make_shared<updater::UpdaterCommands>(
      std::move(settings),
      [events](std::string event, Json payload) { events->emit(std::move(event), std::move(payload)); });
  host.add_command("updater", "check", [commands](host::Invocation inv) { commands->check(std::move(inv)); });
  host.add_command("updater", "download", [commands](host::Invocation inv) { commands->download(std::move(inv)); });
  host.add_command("updater", "install", [commands](host::Invocation inv) { commands->install(std::move(inv)); });
  host.add_command("updater", "download_and_install",
                   [commands](host::Invocation inv) { commands->download_and_install(std::move(inv)); });
}

}  // namespace corvane::shell
