#include "host/studio_wiring.hpp"

#include <utility>

#include "bridge/discovery/discovery.hpp"
#include "bridge/session/saved_path.hpp"
#include "bridge/session/studio_list_result.hpp"
#include "bridge/session/studio_listing.hpp"
#include "bridge/session/studio_relay.hpp"
#include "host/hardware_id.hpp"

namespace corvane::host {

std::shared_ptr<bridge::StudioBridge> make_studio_bridge(const std::optional<std::string>& studio_mcp) {
  std::optional<std::filesystem::path> override_path;
  if (studio_mcp && !studio_mcp->empty()) override_path = std::filesystem::path(*studio_mcp);
  return std::make_shared<bridge::StudioBridge>(
      std::move(override_path), [](bridge::StudioBridge& b) { return bridge::choose_studio_mcp_executable(b); });
}

StudioSteps studio_steps_for(std::shared_ptr<bridge::StudioBridge> bridge) {
  StudioSteps steps;
  steps.configure = [bridge](const std::string& input, const std::filesystem::path& file) {
    return bridge::studio_mcp_configure_blocking(input, file, *bridge);
  };
  steps.clear = [bridge](const std::filesystem::path& file) {
    return bridge::studio_mcp_clear_blocking(file, *bridge);
  };
  steps.list = [bridge](bool reset) -> std::expected<Json, Error> {
    auto listed = bridge::studio_list_blocking(*bridge, reset);
    if (!listed) return std::unexpected(std::move(listed.error()));
    return bridge::to_json(*listed);
  };
  steps.rpc = [bridge](Json request, std::optional<std::uint64_t> timeout_secs) {
    return bridge::studio_rpc_blocking(*bridge, std::move(request), timeout_secs);
  };
  return steps;
}

CommandContext desktop_command_context(AppData app, std::shared_ptr<bridge::StudioBridge> bridge) {
  CommandContext context;
  context.app = std::move(app);
  context.studio = studio_steps_for(std::move(bridge));
  context.device_hw_id = device_hw_id_blocking;
  return context;
}

}  // namespace corvane::host
