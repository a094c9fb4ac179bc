#pragma once
// The saved StudioMCP path: the `studio-mcp-path` file that studio_mcp_configure writes from
// pasted setup text and studio_mcp_clear removes. Discovery reads it right after the
// STUDIO_MCP override. Both steps block (disk, and a session shut down) and run on the
// runtime's blocking pool.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "bridge/session/mcp_session.hpp"
#include "bridge/studio_errors.hpp"
#include "common/json.hpp"

namespace corvane::bridge {

// Resolves the pasted text, writes its `saved` path whole to `file` (as a private file, through
// a temporary of its own), points the bridge at `file` and drops the current session even when
// it knows Studios. Answers {"saved": ..., "resolved": ...}. On failure the earlier file, the
// bridge's location and the session stay as they were.
[[nodiscard]] std::expected<Json, Error> studio_mcp_configure_blocking(std::string_view input,
                                                                       const std::filesystem::path& file,
                                                                       StudioBridge& bridge);

// Removes `file`, ignoring every failure (a missing file among them), and drops the current
// session when it knows no Studio. Never fails.
[[nodiscard]] std::expected<void, Error> studio_mcp_clear_blocking(const std::filesystem::path& file,
                                                                   StudioBridge& bridge);

}  // namespace corvane::bridge
