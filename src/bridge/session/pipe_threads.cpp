#include "bridge/session/pipe_threads.hpp"

#include <array>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "bridge/session/spin_wait.hpp"
#include "common/text.hpp"

namespace corvane::bridge {

void stderr_tail_loop(platform::PipeEnd pipe, std::shared_ptr<StderrTail> tail) {
  std::array<char, stderr_read_size> buffer{};
  for (;;) {
    auto n = pipe.read_some(buffer);
    if (!n || *n == 0) break;
    // Each piece decodes by itself: a character split between reads becomes U+FFFD.
    tail->append(lossy_utf8(std::string_view(buffer.data(), *n)));
  }
}

void child_exit_loop(platform::ExitWatch watch, std::shared_ptr<SessionChild> child,
                     std::shared_ptr<PendingTable> pending, std::chrono::milliseconds grace) {
  if (!watch.wait()) {
    child->watch_failed();  // whether it runs is asked of the system from now on
    return;
  }
  child->watch_saw_end();
  child->end();
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!pending->is_open()) return;  // the reader saw the end and has done the rest
    std::this_thread::sleep_for(exit_poll_interval);
  }
  pending->close();
}

void stdin_writer_loop(std::shared_ptr<platform::PipeEnd> pipe, LineReceiver lines, std::shared_ptr<WriteClock> clock,
                       std::shared_ptr<PendingTable> pending) {
  std::vector<std::string> batch;
  while (lines.next_batch(batch)) {
    clock->start(std::chrono::steady_clock::now());
    const auto written = pipe->write_gathered(batch);
    clock->stop();
    batch.clear();  // keeps its buffer for the next batch
    lines.done_writing();
    if (!written) {
      pending->close();
      break;
    }
  }
  // The receiving end goes first (after any direct write in progress), so that no put lands
  // after the pipe closed; then StudioMCP sees end of file. A line a request began and left
  // to this thread is no longer being written.
  { LineReceiver gone = std::move(lines); }
  clock->stop();
  pipe->close();
}

namespace {

// Claims the waiters of `answers` and hands each its outcome, outside the table's lock, then
// wakes them: everything is handed over before anyone is woken. A waiter that times out
// meanwhile finds its entry gone and waits for this outcome, which comes at once. Whether a
// line was for a waiter that holds all it may unread.
bool hand_over(std::vector<RoutedAnswer>& answers, PendingTable& pending, AnswerBatch& batch) {
  pending.claim(answers, batch);
  bool any_full = false;
  for (RoutedAnswer& answer : answers) {
    if (answer.waiter) (void)batch.send(*answer.waiter, std::move(answer.outcome));  // a waiter gone needs none
    any_full = any_full || answer.waiter_full;
  }
  batch.wake();
  return any_full;
}

}  // namespace

void deliver_answers(std::vector<RoutedAnswer>& answers, PendingTable& pending, AnswerBatch& batch) {
  if (answers.empty()) return;
  if (hand_over(answers, pending, batch)) {
    // Lines for a waiter that holds all it may unread (a flood of lines with its id): read here,
    // and only what reads as its answer goes to it; the rest are dropped as read.
    std::vector<RoutedAnswer> read_here;
    for (RoutedAnswer& answer : answers) {
      if (!answer.waiter_full) continue;
      if (auto read = read_answer(*answer.line); read && read->id == answer.id) read_here.push_back(std::move(*read));
    }
    if (!read_here.empty()) (void)hand_over(read_here, pending, batch);
  }
  answers.clear();  // keeps its buffer for the next read
}

void route_line(std::string_view line, PendingTable& pending) {
  std::vector<RoutedAnswer> answers;
  if (auto answer = route_answer(line)) answers.push_back(std::move(*answer));
  AnswerBatch batch;
  deliver_answers(answers, pending, batch);
}

AnswerReceiver::LineReader answer_reader(PendingTable& pending, std::uint64_t id) {
  return [&pending, id](std::string_view line) -> std::optional<std::expected<Json, Error>> {
    auto read = read_answer(line);
    if (!read || read->id != id) return std::nullopt;
    (void)pending.take(id);  // answered: a later line with this id finds no entry
    return std::move(read->outcome);
  };
}

void stdout_reader_loop(platform::PipeEnd pipe, std::shared_ptr<PendingTable> pending) {
  std::vector<char> buffer(stdout_read_size);
  std::string line;                   // the part of a line that began in an earlier read
  std::vector<RoutedAnswer> answers;  // the answers of one read, delivered together
  AnswerBatch batch;
  bool ended_cleanly = false;
  for (;;) {
    // Answers come in bursts: a short look for the next bytes before a read that may sleep
    // spares StudioMCP the cost of waking this thread for each of them.
    spin_until([&] { return pipe.has_bytes_waiting(); }, reader_spin, std::nullopt);
    auto n = pipe.read_some(buffer);
    if (!n) break;  // read error: the unfinished line is dropped
    if (*n == 0) {
      ended_cleanly = true;
      break;
    }
    std::string_view rest(buffer.data(), *n);
    while (!rest.empty()) {
      const auto* feed = static_cast<const char*>(std::memchr(rest.data(), '\n', rest.size()));
      if (!feed) {
        line.append(rest);
        break;
      }
      const auto length = static_cast<std::size_t>(feed - rest.data());
      std::optional<RoutedAnswer> answer;
      if (line.empty()) {
        answer = route_answer(rest.substr(0, length));
      } else {
        line.append(rest.substr(0, length));
        answer = route_answer(std::move(line));  // a line left unread takes the buffer along
        line.clear();
        if (line.capacity() > (std::size_t{1} << 20)) line.shrink_to_fit();  // after a huge answer
      }
      if (answer) answers.push_back(std::move(*answer));
      rest.remove_prefix(length + 1);
    }
    deliver_answers(answers, *pending, batch);  // every line of this read routed, then the waiters woken
  }
  // A last line without a line feed still counts.
  if (ended_cleanly && !line.empty()) route_line(line, *pending);
  line = std::string();
  buffer = std::vector<char>();
  pipe.close();
  pending->close();
}

}  // namespace corvane::bridge
