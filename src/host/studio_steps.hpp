#pragma once
// The blocking steps of the four Studio commands, as the dispatcher reaches them. Production
// binds them to the shared bridge (each copy of a step holds a reference to it); tests bind
// them to whatever they need to observe. A step fails with the bridge's typed error; the page
// is answered with its sentence.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/error.hpp"
#include "common/json.hpp"

namespace corvane::host {

struct StudioSteps {
  // The pasted setup text exactly as received, and where `studio-mcp-path` lives.
  std::function<std::expected<Json, Error>(const std::string& input, const std::filesystem::path& saved_path_file)>
      configure;
  std::function<std::expected<void, Error>(const std::filesystem::path& saved_path_file)> clear;
  std::function<std::expected<Json, Error>(bool reset)> list;
  // The request exactly as received; the time limit in seconds when the page gave one.
  std::function<std::expected<Json, Error>(Json request, std::optional<std::uint64_t> timeout_secs)> rpc;
};

}  // namespace corvane::host
