#pragma once
// The blocking steps of the four Studio commands, as the dispatcher reaches them. Production
// binds them to the shared bridge (each copy of a step holds a reference to it); tests bind
// them to whatever they need to observe.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/json.hpp"

namespace corvane::host {

struct StudioSteps {
  // The pasted setup text exactly as received, and where `studio-mcp-path` lives.
  std::function<std::expected<Json, std::string>(const std::string& input, const std::filesystem::path& saved_path_file)>
      configure;
  std::function<std::expected<void, std::string>(const std::filesystem::path& saved_path_file)> clear;
  std::function<std::expected<Json, std::string>(bool reset)> list;
  // The request exactly as received; the time limit in seconds when the page gave one.
  std::function<std::expected<Json, std::string>(Json request, std::optional<std::uint64_t> timeout_secs)> rpc;
};

}  // namespace corvane::host
