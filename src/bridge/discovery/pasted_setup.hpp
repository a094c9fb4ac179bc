#pragma once
// Reading the MCP setup instructions that Roblox Studio shows, as the user pastes them: a JSON
// configuration or a fragment of one, a command line, a fenced block copied from a chat, or
// just a path. Every plausible path is pulled out in a fixed order of preference, and the
// first that leads to a StudioMCP executable wins.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/discovery/studio_mcp_candidates.hpp"
#include "bridge/studio_errors.hpp"
#include "common/json.hpp"

namespace corvane::bridge {

// The StudioMCP that pasted text names, or one of the two texts above.
[[nodiscard]] std::expected<ResolvedStudioMcp, Error> resolve_pasted_input(std::string_view input);

// The candidate texts of pasted text, in the order they are tried, without duplicates.
std::vector<std::string> pasted_input_candidates(std::string_view input);

// Appends the strings of a JSON value that may name a program or its arguments: an object's
// `args`, then `command`, then its other members by key; interpreter names and "/c" are
// passed over. Walks with its own stack, so any nesting depth is safe.
void collect_command_candidates(const Json& value, std::vector<std::string>& candidates);

// The lines of `text` after the first `skip`, up to (not including) the first line that
// begins, after white space, with three backquotes.
std::vector<std::string_view> lines_until_code_fence(std::string_view text, std::size_t skip);

}  // namespace corvane::bridge
