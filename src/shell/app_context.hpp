#pragma once
// The application context: the compiled-in configuration, the granted-command table and the
// embedded page, checked once at start-up before the event loop runs.
#include <expected>
#include <string>

#include "shell/app_config.hpp"
#include "shell/assets.hpp"

namespace corvane::shell {

struct AppContext {
  const AppConfig& config;
  const GrantTable& grants;
  const AssetSet& assets;
};

// An error when the compiled-in data is unusable (a damaged page, a malformed version).
[[nodiscard]] std::expected<AppContext, std::string> build_context();

}  // namespace corvane::shell
