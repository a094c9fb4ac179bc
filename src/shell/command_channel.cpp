#include "shell/command_channel.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include <sodium.h>

#include "common/text.hpp"
#include "host/dispatcher.hpp"
#include "shell/grants.hpp"

namespace corvane::shell {

namespace {
bool same_key(std::string_view a, std::string_view b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}
}  // namespace

std::string url_origin(std::string_view url) {
  const std::size_t sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return {};
  const std::size_t end = std::min(url.find_first_of("/?#", sep + 3), url.size());
  if (end == sep + 3) return {};
  std::string_view authority = url.substr(sep + 3, end - sep - 3);
  if (authority.find('@') != std::string_view::npos) return {};
  return ascii_lower(url.substr(0, sep)) + "://" + ascii_lower(authority);
}

std::string reply_text(const host::Reply& reply) {
  return to_json_text(reply ? Json{{"ok", *reply}} : Json{{"error", reply.error()}});
}

std::string make_launch_key() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

CommandChannel::CommandChannel(std::string launch_key, const PluginHost& plugins, HostDispatch dispatch)
    : key_(std::move(launch_key)), plugins_(plugins), dispatch_(std::move(dispatch)) {}

void CommandChannel::receive(std::string_view message, std::string_view window_label, std::string_view page_uri,
                             Deliver deliver) const {
  host::Responder responder([deliver = std::move(deliver)](host::Reply reply) { deliver(reply_text(reply)); });
  auto parsed = parse_json(message);
  if (!parsed || !parsed->is_object() || !parsed->contains("cmd") || !(*parsed)["cmd"].is_string()) {
    responder.reject("The command message is malformed");
    return;
  }
  const Json& key = (*parsed)["key"];
  const bool key_ok = key.is_string() && same_key(key.get_ref<const std::string&>(), key_);
  const std::string origin = url_origin(page_uri);
  const Caller caller{window_label, key_ok, origin, key_ok};
  if (auto allowed = check_caller(caller, kOwnOrigin); !allowed) {
    responder.reject(allowed.error());
    return;
  }
  host::Invocation invocation{(*parsed)["cmd"].get<std::string>(),
                              parsed->contains("args") ? std::move((*parsed)["args"]) : Json::object(),
                              std::move(responder)};
  if (PluginHost::is_plugin_command(invocation.command)) {
    plugins_.run(std::move(invocation), window_label, true);
    return;
  }
  if (!dispatch_ || !dispatch_(invocation)) {
    invocation.responder.reject(host::command_not_found_text(invocation.command));
  }
}

}  // namespace corvane::shell
