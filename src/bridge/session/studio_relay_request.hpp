#pragma once
// What the tool relay reads from the caller's request before anything is sent.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "bridge/bridge_timings.hpp"
#include "common/error.hpp"
#include "common/json.hpp"

namespace corvane::bridge {

// Only "tools/list" and "tools/call" pass; otherwise the sentence naming the method that was
// refused ("" when there was none).
[[nodiscard]] std::expected<void, Error> check_relay_method(const Json& request);

// The time limit of one relayed request in whole seconds: `timeoutSecs`, or the default when
// absent, at least 1 s and at most the maximum.
std::chrono::seconds relay_time_limit(std::optional<std::uint64_t> timeout_secs, const BridgeTimings& timings);

// How long a call waits for its target Studio to be listed (the smaller of its time limit and
// the bridge's wait limit), and how long one listing request of that wait may take.
struct RelayWait {
  std::chrono::milliseconds budget;
  std::chrono::milliseconds probe_limit;
};
RelayWait relay_wait_limits(std::chrono::milliseconds time_limit, std::chrono::milliseconds studio_wait_limit,
                            const BridgeTimings& timings);

// The caller's `id`, taken out of the request (left null there); null when it had none.
Json take_caller_id(Json& request);

// The Studio that a tool call targets and that must be listed before the call is relayed:
// `params.arguments.studio_id` of a "tools/call" of any tool but `list_roblox_studios`.
std::optional<std::string> studio_to_wait_for(const Json& request);

}  // namespace corvane::bridge
