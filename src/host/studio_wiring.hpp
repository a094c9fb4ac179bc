#pragma once
// The production binding of the Studio commands to the shared bridge.
#include <memory>
#include <optional>
#include <string>

#include "bridge/studio_bridge.hpp"
#include "host/app_data.hpp"
#include "host/dispatcher.hpp"
#include "host/studio_steps.hpp"

namespace corvane::host {

// The one bridge of the process. `studio_mcp` is the STUDIO_MCP value read once at start,
// taken as it is (not trimmed); an empty value counts as unset. StudioMCP is found by the
// bridge's discovery.
std::shared_ptr<bridge::StudioBridge> make_studio_bridge(const std::optional<std::string>& studio_mcp);

// The four Studio steps on `bridge`; every copy of a step holds a reference to it, so a
// task keeps the bridge alive until its step ends.
StudioSteps studio_steps_for(std::shared_ptr<bridge::StudioBridge> bridge);

// The dispatcher's context for the desktop program: the system's data folder, the bridge's
// steps and the process-wide hardware identifier.
CommandContext desktop_command_context(AppData app, std::shared_ptr<bridge::StudioBridge> bridge);

}  // namespace corvane::host
