#pragma once
// The blocking step of the `studio_list` command: lists the open Studio places through
// StudioMCP's `list_roblox_studios`, restarting StudioMCP when the executable to run changed,
// and explains a listing without places.
#include <expected>
#include <string>
#include <vector>

#include "bridge/session/mcp_session.hpp"
#include "bridge/session/studio_answers.hpp"
#include "bridge/session/studio_list_result.hpp"
#include "common/json.hpp"

namespace corvane::bridge {

// Records the ids of `studios` as the session's known Studios (an empty list empties the set)
// and hands the list back.
std::vector<Json> remember_studio_ids(StudioSession& session, std::vector<Json> studios);

// Whether the session's last listing held `studio_id`.
bool session_knows_studio(StudioSession& session, const std::string& studio_id);

// Runs on the blocking pool; the caller keeps the bridge alive. With `reset`, a session that
// knows no Studio is replaced first. The error is the sentence the command rejects with.
[[nodiscard]] std::expected<StudioListResult, Error> studio_list_blocking(StudioBridge& bridge, bool reset);

}  // namespace corvane::bridge
