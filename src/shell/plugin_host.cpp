/*
 * Maps full command names to handlers and runs a handler only after the grant table has allowed
 * the command for the given window and page.
 */
#include "shell/plugin_host.hpp"

#include <stdexcept>
#include <utility>

#include "host/dispatcher.hpp"
#include "shell/grants.hpp"

namespace corvane::shell {

// The grant table is held by reference and must outlive the host.
PluginHost::PluginHost(const GrantTable& grants, Emitter emitter) : grants_(grants), emitter_(std::move(emitter)) {}

void PluginHost::add_command(std::string_view plugin, std::string_view command, Command handler) {
  std::string name = "plugin:" + std::string(plugin) + "|" + std::string(command);
  // emplace keeps an existing handler, so a duplicate name throws instead of silently replacing a
  // command.
  if (!commands_.emplace(name, std::move(handler)).second)
    throw std::logic_error("plugin command registered twice: " + name);
}

void PluginHost::emit(std::string event, Json payload) const {
  if (emitter_) emitter_(std::move(event), std::move(payload));
}

bool PluginHost::is_plugin_command(std::string_view name) { return name.starts_with("plugin:"); }

void PluginHost::run(host::Invocation invocation, std::string_view window_label, bool local_page) const {
  // Checking the grant before the lookup gives an ungranted command the same refusal whether or
  // not it is registered.
  if (!is_granted(grants_, invocation.command, window_label, local_page)) {
    invocation.responder.reject(not_allowed_text(invocation.command));
    return;
  }
  const auto it = commands_.find(invocation.command);
  if (it == commands_.end()) {
    invocation.responder.reject(host::command_not_found_text(invocation.command));
    return;
  }
  it->second(std::move(invocation));
}

}  // namespace corvane::shell
