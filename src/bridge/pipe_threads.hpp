#pragma once
// The three threads that serve one StudioMCP child, one per pipe. Each owns its pipe end and
// holds only the shared pieces it needs; none holds the session.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/outgoing_queue.hpp"
#include "bridge/studio_bridge.hpp"
#include "platform/pipe.hpp"

namespace corvane::bridge {

// Keeps the last stderr_tail_limit bytes of standard error in `tail`.
void stderr_tail_loop(platform::PipeEnd pipe, std::shared_ptr<StderrTail> tail);

// Writes the queued lines, every line waiting at once in one write, with `clock` telling since
// when a write is in progress. A write error takes the pending table out. Closes standard
// input at its end.
void stdin_writer_loop(platform::PipeEnd pipe, LineReceiver lines, std::shared_ptr<WriteClock> clock,
                       std::shared_ptr<PendingTable> pending);

// Reads standard output line by line and hands each answer to its waiter by id. Takes the
// pending table out at its end.
void stdout_reader_loop(platform::PipeEnd pipe, std::shared_ptr<PendingTable> pending);

// Waits for the child to end, however its pipes fare: a descendant that holds its output open
// must not keep the session alive. Then ends the child's group and whoever holds its pipes,
// lets `grace` pass for answers already written, and fails the requests still waiting.
void child_exit_loop(platform::ExitWatch watch, std::shared_ptr<GuardedChild> child,
                     std::shared_ptr<PendingTable> pending, std::chrono::milliseconds grace);

// Appends decoded text to the tail and cuts its front to `limit` bytes at a character
// boundary (moving the cut forward past continuation bytes).
void append_to_tail(std::string& tail, std::string_view text, std::size_t limit = stderr_tail_limit);

// The id of an answer worth routing: an object with members, no `method`, and an `id`
// written as a non-negative integer without sign, fraction or exponent.
std::optional<std::uint64_t> routable_answer_id(const Json& value);

// Parses one line (its line feed removed) and routes it through `pending`. Bytes that are
// not UTF-8 are read as U+FFFD. A line nested too deeply to keep fails the request it answers
// with answer_too_deep_text().
void route_line(std::string_view line, PendingTable& pending);

std::string answer_too_deep_text();

}  // namespace corvane::bridge
