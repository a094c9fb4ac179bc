#pragma once
// One JSON reader and writer for the whole program. nlohmann::json keeps object keys in a
// std::map, so objects are always written with their keys in byte order.
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace corvane {

using Json = nlohmann::json;

// Compact text; invalid UTF-8 inside strings is written as U+FFFD instead of throwing.
std::string to_json_text(const Json& value);

// Parses exactly one JSON document (surrounding white space allowed). The error is the
// parser's description, for diagnostics only.
std::expected<Json, std::string> parse_json(std::string_view text);

}  // namespace corvane
