#pragma once
// The threads that serve one StudioMCP child: one per pipe and one that watches the child's
// exit. Each owns its pipe end and holds only the shared pieces it needs; none holds the
// session, which owns the threads and joins them when it goes.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "bridge/session/answer_lines.hpp"
#include "bridge/session/outgoing_queue.hpp"
#include "bridge/session/session_link.hpp"
#include "platform/pipe.hpp"
#include "platform/process.hpp"

namespace corvane::bridge {

// Keeps the last stderr_tail_limit bytes of standard error in `tail`.
void stderr_tail_loop(platform::PipeEnd pipe, std::shared_ptr<StderrTail> tail);

// Writes the queued lines, every line waiting at once in one write, with `clock` telling since
// when a write is in progress (a line's rest that a request left here keeps the start of the
// request's write). A write error closes the pending table. Closes standard input at its end.
void stdin_writer_loop(std::shared_ptr<platform::PipeEnd> pipe, LineReceiver lines, std::shared_ptr<WriteClock> clock,
                       std::shared_ptr<PendingTable> pending);

// Reads standard output and hands each answer to its waiter by id: all the answers of one
// read first, then the waiters are woken. Closes the pending table at its end.
void stdout_reader_loop(platform::PipeEnd pipe, std::shared_ptr<PendingTable> pending);

// Waits for the child to end, however its pipes fare: a descendant that holds its output open
// must not keep the session alive. Then ends the child's group and whoever holds its pipes,
// lets `grace` pass for answers already written, and fails the requests still waiting.
void child_exit_loop(platform::ExitWatch watch, std::shared_ptr<SessionChild> child,
                     std::shared_ptr<PendingTable> pending, std::chrono::milliseconds grace);

// Hands each answer to its waiter, if it still has one (the table is locked once for all),
// through `batch`, which then wakes the waiters asleep; `batch` keeps its buffer.
void deliver_answers(std::vector<RoutedAnswer>& answers, PendingTable& pending, AnswerBatch& batch);

// route_answer and deliver_answers for one line.
void route_line(std::string_view line, PendingTable& pending);

// How a request waiting for the answer with `id` reads a line handed to it: its outcome when
// the line, read whole, is that answer (the request's entry then leaves `pending`), else none.
AnswerReceiver::LineReader answer_reader(PendingTable& pending, std::uint64_t id);

}  // namespace corvane::bridge
