#pragma once
// What the tool relay reads from the caller's request before anything is sent.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "common/json.hpp"

namespace corvane::bridge {

// Time limit of one relayed request, in whole seconds.
inline constexpr std::uint64_t kRelayDefaultSecs = 120;
inline constexpr std::uint64_t kRelayMinSecs = 1;
inline constexpr std::uint64_t kRelayMaxSecs = 1800;

// Only "tools/list" and "tools/call" pass; otherwise the sentence naming the method that was
// refused ("" when there was none).
std::expected<void, std::string> check_relay_method(const Json& request);

// `timeoutSecs` absent gives the default; the rest is clamped to 1..1,800.
std::uint64_t relay_time_limit_secs(std::optional<std::uint64_t> timeout_secs);

// The caller's `id`, taken out of the request (left null there); null when it had none.
Json take_caller_id(Json& request);

// The Studio that a tool call targets and that must be listed before the call is relayed:
// `params.arguments.studio_id` of a "tools/call" of any tool but `list_roblox_studios`.
std::optional<std::string> studio_to_wait_for(const Json& request);

}  // namespace corvane::bridge
