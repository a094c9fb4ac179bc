#include "bridge/studio_bridge.hpp"

#include <stdexcept>

namespace corvane::bridge {

StudioBridge::StudioBridge(std::optional<std::filesystem::path> override_path, ExecutableLocator locate_executable,
                           BridgeTimings bridge_timings)
    : studio_mcp_override(override_path && !override_path->empty() ? std::move(override_path) : std::nullopt),
      timings(bridge_timings),
      locate_(std::move(locate_executable)) {
  if (!locate_) throw std::invalid_argument("StudioBridge needs an executable locator");
}

std::shared_ptr<StudioSession> StudioBridge::current_session() const {
  MutexLock guard(session_lock_);
  return current_;
}

void StudioBridge::set_saved_path_file(std::filesystem::path file) {
  MutexLock guard(saved_path_lock_);
  saved_path_file_ = std::move(file);
}

std::optional<std::filesystem::path> StudioBridge::saved_path_file() const {
  MutexLock guard(saved_path_lock_);
  return saved_path_file_;
}

}  // namespace corvane::bridge
