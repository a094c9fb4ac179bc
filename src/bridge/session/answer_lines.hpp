#pragma once
// Reading StudioMCP's output lines as answers to route: whole (read_answer), or at a glance
// (peek_answer_id), which only tells whom a line would be for, so that the reader of the pipe
// can leave the reading of the line to the request that waits for it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/session/session_link.hpp"
#include "common/json.hpp"

namespace corvane::bridge {

// The id of an answer worth routing: an object with members, no `method`, and an `id`
// written as a non-negative integer without sign, fraction or exponent.
std::optional<std::uint64_t> routable_answer_id(const Json& value);

// One line (its line feed removed) read whole as an answer to route, or none when it is not
// one. Bytes that are not UTF-8 are read as U+FFFD. A line nested too deeply to keep becomes
// the failure answer_too_deep() for the request it answers.
std::optional<RoutedAnswer> read_answer(std::string_view line);

// What a glance at a line's outermost object tells, without building anything:
// - none: read whole, the line would be no answer worth routing;
// - answer: should the line be JSON, it is an answer with `id` (whether it is JSON, reading it
//   whole tells);
// - unsure: only reading it whole can tell (a member name with an escape in it, or nesting
//   past json_depth_limit).
struct AnswerPeek {
  enum class Kind { none, answer, unsure };
  Kind kind = Kind::none;
  std::uint64_t id = 0;
};
AnswerPeek peek_answer_id(std::string_view line);

// A line as the reader routes it: left unread for the request with its id when a glance
// tells whom it is for, read whole when only that can tell, none when it is no answer.
std::optional<RoutedAnswer> route_answer(std::string_view line);
// The same for a line the caller gives up: a line left unread keeps its buffer.
std::optional<RoutedAnswer> route_answer(std::string&& line);

}  // namespace corvane::bridge
