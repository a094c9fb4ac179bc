#include "shell/window_engine.hpp"

#include <sodium.h>

#include <utility>

#include "shell/grants.hpp"
#include "shell/page_script.hpp"

namespace corvane::shell {

namespace {

constexpr std::string_view kIndexUri = "corvane://localhost/";

std::string random_nonce() { return std::to_string(randombytes_random()) + std::to_string(randombytes_random()); }

bool is_own_page(std::string_view uri) { return url_origin(uri) == kOwnOrigin; }

}  // namespace

WindowEngine::WindowEngine(const AppConfig& config, const AssetSet& assets, EngineOptions options)
    : config_(config), assets_(assets), options_(std::move(options)) {}

void WindowEngine::create(const CommandChannel& channel) {
  channel_ = &channel;
  const std::string start_page =
      std::string(kIndexUri) + std::string(config_.window.url == "index.html" ? "" : config_.window.url);
  create_window(start_page, page_script(channel.launch_key()));
}

void WindowEngine::on_page_post(std::string_view message, std::string_view page_uri,
                                CommandChannel::Deliver reply) const {
  if (channel_) channel_->receive(message, config_.window.label, page_uri, std::move(reply));
}

bool WindowEngine::allow_navigation(const std::string& uri, bool new_window, bool user_followed) {
  if (!new_window && is_own_page(uri)) return true;
  // Away from the program's own page, and every new window: refused. A link the user
  // followed to an allowed external address goes to the system's browser instead.
  // A link that cannot be opened leaves the page as it is: the user sees nothing happen.
  if (user_followed && check_external_url(grant_table(), uri)) (void)open_link(uri);
  return false;
}

std::expected<ServedAsset, std::string> WindowEngine::serve_request(std::string_view uri, std::string_view path) const {
  if (!is_own_page(uri)) return std::unexpected(std::string("Not one of the program's pages"));
  return serve_asset(assets_, config_.content_security_policy, path.empty() ? "/" : path, random_nonce);
}

void WindowEngine::deliver_event(const std::string& event, const Json& payload) {
  const auto it = listeners_.find(event);
  if (!has_window() || it == listeners_.end() || it->second.empty()) return;
  send_event(event, to_json_text(payload));
}

void WindowEngine::add_listener(const std::string& event, std::uint64_t id) { listeners_[event].insert(id); }

void WindowEngine::remove_listener(const std::string& event, std::uint64_t id) {
  const auto it = listeners_.find(event);
  if (it == listeners_.end()) return;
  it->second.erase(id);
  if (it->second.empty()) listeners_.erase(it);
}

}  // namespace corvane::shell
