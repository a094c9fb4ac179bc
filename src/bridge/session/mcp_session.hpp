#pragma once
// The sessions of the bridge: the one current session started on demand (StudioMCP located,
// started and taken through the MCP handshake), the requests and messages sent on a session,
// and the drop of the current session.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>

#include "bridge/session/studio_session.hpp"
#include "bridge/studio_bridge.hpp"
#include "bridge/studio_errors.hpp"  // the errors these operations fail with
#include "common/error.hpp"
#include "common/json.hpp"

namespace corvane::bridge {

// Drops the current session when there is one and `forced` is true or it knows no Studio
// id; the generation then grows by one.
void reset_session(StudioBridge& bridge, bool forced);

// The program of the current session when it is alive and knows no Studio (the only kind
// worth restarting for a changed executable).
std::optional<std::filesystem::path> idle_session_program(StudioBridge& bridge);

// The live session, or a new one: StudioMCP located, started and taken through the MCP
// handshake, all under the session lock. Errors: not found, start failed.
[[nodiscard]] std::expected<std::shared_ptr<StudioSession>, Error> ensure_session(StudioBridge& bridge);

// Sends `message` (an object; `jsonrpc` and `id` are set here) and waits up to `limit` for
// the answer with that id. Errors: exited, timed out, refused (not an object; an answer too
// deep to read).
[[nodiscard]] std::expected<Json, Error> send_request(StudioSession& session, std::uint64_t id, Json message,
                                                      std::chrono::milliseconds limit);

// Queues `message` as one line for the writer thread. On a session whose writer has gone it
// shuts the session down and fails as exited.
[[nodiscard]] std::expected<void, Error> send_message(StudioSession& session, const Json& message);

}  // namespace corvane::bridge
