#include "shell/plugins.hpp"

#include <utility>

#include "host/command_args.hpp"
#include "shell/grants.hpp"
#include "shell/window_engine.hpp"

namespace corvane::shell {

namespace {

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool valid_event_name(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!is_ascii_alnum(c) && c != '-' && c != '/' && c != ':' && c != '_') return false;
  return true;
}

}  // namespace

void install_opener_plugin(PluginHost& host, WindowEngine& engine) {
  host.add_command("opener", "open_url", [&host, &engine](host::Invocation inv) {
    auto url = host::CommandArgs(inv.command, inv.arguments).required_string("url");
    if (!url) return inv.responder.reject(url.error());
    auto checked = check_external_url(host.grants(), *url);
    if (!checked) return inv.responder.reject(checked.error());
    auto opened = engine.open_link(*checked);
    if (!opened) return inv.responder.reject(opened.error().sentence);
    inv.responder.resolve(nullptr);
  });
}

void install_deep_link_plugin(PluginHost& host, DeepLinks& links) {
  host.add_command("deep-link", "get_current", [&links](host::Invocation inv) {
    inv.responder.resolve(links.current ? Json(*links.current) : Json(nullptr));
  });
}

void take_deep_link(const PluginHost& host, DeepLinks& links, const std::string& link) {
  links.current = std::vector<std::string>{link};
  host.emit("deep-link://new-url", Json::array({link}));
}

void install_process_plugin(PluginHost& host, std::function<std::expected<void, std::string>()> restart) {
  host.add_command("process", "restart", [restart = std::move(restart)](host::Invocation inv) {
    auto done = restart();
    if (!done) return inv.responder.reject(done.error());
    inv.responder.resolve(nullptr);
  });
}

void install_shell_commands(PluginHost& host, const AppConfig& config, WindowEngine& engine) {
  host.add_command("app", "version",
                   [&config](host::Invocation inv) { inv.responder.resolve(std::string(config.version)); });
  host.add_command("event", "listen", [&engine](host::Invocation inv) {
    auto event = host::CommandArgs(inv.command, inv.arguments).required_string("event");
    if (!event) return inv.responder.reject(event.error());
    if (!valid_event_name(*event))
      return inv.responder.reject("Event names may hold only letters, digits, '-', '/', ':' and '_'");
    auto id = host::CommandArgs(inv.command, inv.arguments).required_unsigned("handler");
    if (!id) return inv.responder.reject(id.error());
    engine.add_listener(*event, *id);
    inv.responder.resolve(*id);
  });
  host.add_command("event", "unlisten", [&engine](host::Invocation inv) {
    auto event = host::CommandArgs(inv.command, inv.arguments).required_string("event");
    if (!event) return inv.responder.reject(event.error());
    auto id = host::CommandArgs(inv.command, inv.arguments).required_unsigned("eventId");
    if (!id) return inv.responder.reject(id.error());
    engine.remove_listener(*event, *id);
    inv.responder.resolve(nullptr);
  });
  host.add_command("window", "set_theme", [&engine](host::Invocation inv) {
    const Json theme = inv.arguments.is_object() && inv.arguments.contains("theme") ? inv.arguments["theme"] : Json();
    std::optional<bool> dark;
    if (theme == "dark")
      dark = true;
    else if (theme == "light")
      dark = false;
    else if (!theme.is_null())
      return inv.responder.reject("The theme must be \"light\", \"dark\" or null");
    if (engine.has_window()) engine.set_theme(dark);
    inv.responder.resolve(nullptr);
  });
  host.add_command("window", "start_dragging", [&engine](host::Invocation inv) {
    if (engine.has_window()) engine.start_dragging();
    inv.responder.resolve(nullptr);
  });
  host.add_command("window", "internal_toggle_maximize", [&engine](host::Invocation inv) {
    if (engine.has_window()) engine.toggle_maximize();
    inv.responder.resolve(nullptr);
  });
}

}  // namespace corvane::shell
