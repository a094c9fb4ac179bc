#pragma once
// The plugin host. A plugin registers its commands by name when it is initialised, and may
// emit events to the page from any thread. The page reaches a command as
// "plugin:<plugin>|<command>"; the host runs it only when the granted-command table grants it.
//
// For a new plugin: write `void install_<name>_plugin(PluginHost& host, ...)` that calls
// `host.add_command("<name>", "<command>", handler)` for each command, and add one line to the
// plugin list in shell/main/app.cpp. A handler receives the invocation (command name, JSON
// arguments, one-shot responder) on the main thread; it may answer at once or later from any
// thread (the shell carries the answer back to the page's thread).
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "host/invocation.hpp"
#include "shell/app_config.hpp"

namespace corvane::shell {

class PluginHost {
 public:
  using Command = std::function<void(host::Invocation)>;
  // Delivers one event to the page; must be safe to call from any thread.
  using Emitter = std::function<void(std::string event, Json payload)>;

  PluginHost(const GrantTable& grants, Emitter emitter);

  void add_command(std::string_view plugin, std::string_view command, Command handler);

  // The payload reaches the page's listeners of `event` as data. Any thread.
  void emit(std::string event, Json payload) const;

  // True when `name` addresses a plugin ("plugin:" prefix).
  static bool is_plugin_command(std::string_view name);

  // Runs one "plugin:" command from the main window's own page: refused unless granted,
  // "not found" when no plugin handles it.
  void run(host::Invocation invocation, std::string_view window_label, bool local_page) const;

  const GrantTable& grants() const { return grants_; }

 private:
  const GrantTable& grants_;
  Emitter emitter_;
  std::map<std::string, Command, std::less<>> commands_;
};

}  // namespace corvane::shell
