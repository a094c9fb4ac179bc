#include "shell/app_context.hpp"

#include <algorithm>

#include "shell/asset_server.hpp"
#include "shell/command_channel.hpp"

namespace corvane::shell {

namespace {
bool is_semantic_version(std::string_view v) {
  int parts = 0;
  while (!v.empty()) {
    const std::size_t dot = std::min(v.find('.'), v.size());
    const std::string_view part = v.substr(0, dot);
    if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos) return false;
    ++parts;
    v.remove_prefix(std::min(dot + 1, v.size()));
  }
  return parts == 3;
}
}  // namespace

std::expected<AppContext, std::string> build_context() {
  const AppConfig& config = app_config();
  const AssetSet& assets = embedded_assets();
  if (!is_semantic_version(config.version))
    return std::unexpected("the version " + std::string(config.version) + " is not a semantic version");
  if (url_origin(config.dev_url).empty())
    return std::unexpected("the development address " + std::string(config.dev_url) + " is not a URL");
  const EmbeddedAsset* index = find_asset(assets, "index.html");
  if (index == nullptr || !decompress(index->stored))
    return std::unexpected(std::string("the embedded page is missing or damaged"));
  return AppContext{config, grant_table(), assets};
}

}  // namespace corvane::shell
