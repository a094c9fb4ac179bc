#pragma once
// One JSON reader and writer for the whole program. nlohmann::json keeps object keys in a
// std::map, so objects are always written with their keys in byte order.
//
// Every JSON text from outside (the page, StudioMCP, pasted text, files, manifests) is read
// through parse_json, which refuses a document nested deeper than json_depth_limit before the
// parser builds anything: the values it gives can then be copied, compared and written by the
// library's recursive code without running out of stack.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace corvane {

using Json = nlohmann::json;

// Arrays and objects inside one another, counted from 1 for the outermost.
inline constexpr std::size_t json_depth_limit = 128;

struct JsonError {
  enum class Kind {
    syntax,        // not exactly one JSON document (a leading byte-order mark or a NUL included)
    too_deep,      // nested deeper than json_depth_limit
    out_of_range,  // a number the reader cannot hold, such as 1e999
  };
  Kind kind = Kind::syntax;
  std::string text;  // for diagnostics; bytes that are not printable ASCII are written escaped
};

// Compact text; invalid UTF-8 inside strings is written as U+FFFD instead of throwing.
std::string to_json_text(const Json& value);

// Parses exactly one JSON document, the whole of `text`: white space may surround it, nothing
// else may (a UTF-8 byte-order mark is refused, although the library would skip it by itself,
// and so is a NUL byte anywhere, where the library would stop reading).
[[nodiscard]] std::expected<Json, JsonError> parse_json(std::string_view text);

// How deeply arrays and objects nest in `text`, counting no further than `stop`. Exact for
// a valid document; for any other text at least the depth that a parser would reach before
// its first error. Strings are skipped, so brackets inside them do not count.
std::size_t json_nesting_depth(std::string_view text, std::size_t stop = json_depth_limit + 1);

// True when `text` begins with the UTF-8 byte-order mark.
bool starts_with_byte_order_mark(std::string_view text);

// `text` with every byte outside printable ASCII written as \xHH: safe to print whatever the
// input held.
std::string escaped_for_display(std::string_view text);

}  // namespace corvane
