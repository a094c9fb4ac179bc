#pragma once
// The blocking step of the `studio_rpc` command: relays one tools/list or tools/call to
// StudioMCP under the bridge's own request id and hands back the answer with the caller's id.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "bridge/session/mcp_session.hpp"
#include "bridge/session/studio_relay_request.hpp"
#include "common/json.hpp"

namespace corvane::bridge {

// Runs on the blocking pool; the caller keeps the bridge alive. A tool call for a Studio the
// session has not listed yet first waits, for a bounded time, until it is listed. Sent once,
// never retried; a JSON-RPC error answer is an answer like any other.
[[nodiscard]] std::expected<Json, Error> studio_rpc_blocking(StudioBridge& bridge, Json request,
                                                             std::optional<std::uint64_t> timeout_secs);

}  // namespace corvane::bridge
