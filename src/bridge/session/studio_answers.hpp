#pragma once
// Reading StudioMCP's answers to `list_roblox_studios`: the listed Studio places and, when none
// is listed, a short diagnostic of why.
#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"

namespace corvane::bridge {

// The tools/call of `list_roblox_studios`, built anew for every attempt; send_request adds
// `jsonrpc` and `id`.
Json list_studios_request();

// The Studio objects of one answer, whole and in order: only objects with a string `id` count.
// Anything malformed gives an empty list.
std::vector<Json> studios_from_answer(const Json& answer);

// The first `studios` array carried by a text item whose text is exactly one JSON object.
std::optional<Json> studios_from_content(const Json& content);

// For an answer that listed no Studio: its `error` member as compact JSON, or the first text
// item cut to 300 scalar values. None for empty text, JSON-looking text and StudioMCP's notice
// that Studio is unreachable (that notice says nothing about the cause).
std::optional<std::string> diagnostic_from_answer(const Json& answer);

}  // namespace corvane::bridge
