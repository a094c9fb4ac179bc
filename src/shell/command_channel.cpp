#include "shell/command_channel.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include <glib.h>
#include <sodium.h>

#include "common/text.hpp"
#include "host/dispatcher.hpp"
#include "shell/grants.hpp"

namespace corvane::shell {

namespace {
// A host of an origin: a DNS name, an IPv4 address, or an IPv6 address (which the parser gives
// without its brackets). GLib takes other characters, a space among them, into hosts.
bool is_origin_host(std::string_view host) {
  if (host.empty()) return false;
  const bool v6 = host.find(':') != std::string_view::npos;
  return std::all_of(host.begin(), host.end(), [v6](char c) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return v6 ? (alnum || c == ':' || c == '.') : (alnum || c == '.' || c == '-');
  });
}

bool same_key(std::string_view a, std::string_view b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}
}  // namespace

std::string url_origin(std::string_view url) {
  // GLib reads a NUL as the end of the text: a URL holding one is no URL here.
  if (url.find('\0') != std::string_view::npos) return {};
  const std::string text(url);
  GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return {};
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  std::string origin;
  if (scheme != nullptr && host != nullptr && is_origin_host(host) && g_uri_get_userinfo(parsed) == nullptr) {
    const std::string name = ascii_lower(host);
    // An IPv6 address comes back without its brackets.
    origin = ascii_lower(scheme) + "://" + (name.find(':') != std::string::npos ? "[" + name + "]" : name);
    if (const int port = g_uri_get_port(parsed); port >= 0) origin += ":" + std::to_string(port);
  }
  g_uri_unref(parsed);
  return origin;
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
