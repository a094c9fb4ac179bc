#pragma once
// Which StudioMCP executable the bridge starts. The sources are asked from the most explicit
// to the most indirect: the STUDIO_MCP override, the saved path, the running Studio, Studio's
// launchers and version folders, then Studio's URL handler in the registry. Discovery never
// fails: when every source comes up empty it gives a fixed path under the local
// application-data folder, and the start that follows reports the missing file.
#include <chrono>
#include <filesystem>
#include <string>

#include "bridge/studio_bridge.hpp"

namespace corvane::bridge {

// The path to start, as this system's path. Usable as the bridge's ExecutableLocator.
std::filesystem::path choose_studio_mcp_executable(StudioBridge& bridge);

// The same choice as a path text (backslashes kept); the override is returned as given.
std::string choose_studio_mcp_path_text(StudioBridge& bridge);

}  // namespace corvane::bridge
