#pragma once
// The page's command channel: one message from the injected script, checked, routed to a
// plugin or to the host's dispatcher, and answered exactly once with a reply text.
#include <functional>
#include <string>
#include <string_view>

#include "host/invocation.hpp"
#include "shell/plugin_host.hpp"

namespace corvane::shell {

// The page's origin as the shell serves it.
inline constexpr std::string_view kPageScheme = "corvane";
inline constexpr std::string_view kOwnOrigin = "corvane://localhost";

// "scheme://host[:port]" of an absolute URL as GLib's URI parser reads it, scheme and host
// lower-cased; empty when it does not parse, has no host, or carries user information.
std::string url_origin(std::string_view url);

// The reply the injected script unwraps: {"ok": result} or {"error": text}.
std::string reply_text(const host::Reply& reply);

// A fresh per-launch key: 32 random bytes as hexadecimal.
std::string make_launch_key();

class CommandChannel {
 public:
  // Takes one of the host's commands (true) or declines the name (false, unanswered).
  using HostDispatch = std::function<bool(host::Invocation&)>;
  // Carries one reply text back to the page; called once, from any thread.
  using Deliver = std::function<void(std::string reply)>;

  CommandChannel(std::string launch_key, const PluginHost& plugins, HostDispatch dispatch);

  // `message` is the script's JSON text {cmd, args, key}; `page_uri` the address of the page
  // shown in the window when it was sent. The key is injected into the top frame alone.
  void receive(std::string_view message, std::string_view window_label, std::string_view page_uri,
               Deliver deliver) const;

  // Built into the injected script of the top frame.
  const std::string& launch_key() const { return key_; }

 private:
  std::string key_;
  const PluginHost& plugins_;
  HostDispatch dispatch_;
};

}  // namespace corvane::shell
