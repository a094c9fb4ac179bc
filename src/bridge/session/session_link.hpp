#pragma once
// What a StudioSession shares with its pipe threads: the table of waiting requests, the clock
// of the write in progress, the standard-error tail and the child itself. The threads hold
// these pieces, never the session, and each piece keeps its state behind its operations.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bridge/bridge_timings.hpp"
#include "bridge/session/answer_channel.hpp"
#include "common/error.hpp"
#include "common/json.hpp"
#include "common/mutex.hpp"
#include "platform/process.hpp"

namespace corvane::bridge {

// One answer from StudioMCP on its way to the request with its id: read whole (`outcome`, the
// answer or why it could not be read), or (`line` set) left for the request to read.
struct RoutedAnswer {
  std::uint64_t id = 0;
  std::expected<Json, Error> outcome;
  std::optional<std::string> line;
  std::optional<AnswerSender> waiter;  // filled by PendingTable::claim for an answer read whole
  bool waiter_full = false;            // set by PendingTable::claim: the waiter holds all it may unread
};

// The requests waiting for their answer, by id. Open until the link to the child goes down;
// from then on no request is taken and every waiter has been told.
class PendingTable {
 public:
  // Registers the sender of a request's channel. False when the link is down (the sender is
  // then dropped, which closes its channel).
  [[nodiscard]] bool add(std::uint64_t id, AnswerSender sender) CORVANE_EXCLUDES(lock_);

  // Takes the entry of a request that stops waiting (none when it was claimed or the link
  // went down).
  std::optional<AnswerSender> take(std::uint64_t id) CORVANE_EXCLUDES(lock_);

  // Under one lock: hands each line left unread to its waiter through `batch` (the waiter
  // stays: the line may turn out to be no answer; a waiter that holds all it may unread gets
  // nothing and the line is marked `waiter_full`), and takes out the waiter of every answer
  // read whole, which the caller delivers afterwards, outside the lock.
  void claim(std::vector<RoutedAnswer>& answers, AnswerBatch& batch) CORVANE_EXCLUDES(lock_);

  // The link is down: every waiter's channel closes (outside the lock), and add refuses.
  void close() CORVANE_EXCLUDES(lock_);

  bool is_open() const CORVANE_EXCLUDES(lock_);
  std::size_t waiting() const CORVANE_EXCLUDES(lock_);

 private:
  mutable Mutex lock_{LockRank::session_part};
  // Absent once the link is down; never made present again.
  std::optional<std::unordered_map<std::uint64_t, AnswerSender>> entries_ CORVANE_GUARDED_BY(lock_){std::in_place};
};

// Since when the current write to StudioMCP's standard input has been in progress (none
// between writes): the writer thread's, or a request's own that left part of its line to it.
class WriteClock {
 public:
  // A write begins at `now`, unless one is in progress already (the rest of a line that a
  // request began writing): its start stays.
  void start(std::chrono::steady_clock::time_point now);
  void stop();
  std::optional<std::chrono::steady_clock::time_point> since() const;

 private:
  static constexpr std::chrono::steady_clock::rep kIdle = 0;
  std::atomic<std::chrono::steady_clock::rep> started_{kIdle};
};

// The last stderr_tail_limit bytes of StudioMCP's standard error, as valid UTF-8.
class StderrTail {
 public:
  // Appends decoded text, cutting the front at a character boundary.
  void append(std::string_view text) CORVANE_EXCLUDES(lock_);
  // The tail as kept (stderr_tail_text trims it).
  std::string text() const CORVANE_EXCLUDES(lock_);

 private:
  mutable Mutex lock_{LockRank::session_part};
  std::string text_ CORVANE_GUARDED_BY(lock_);
};

// Appends decoded text to a tail and cuts its front to `limit` bytes at a character boundary
// (moving the cut forward past continuation bytes).
void append_to_tail(std::string& tail, std::string_view text, std::size_t limit = stderr_tail_limit);

// The child process, shared with the thread that watches for its end.
class SessionChild {
 public:
  explicit SessionChild(platform::ChildProcess child) : process_(std::move(child)) {}

  int pid() const CORVANE_EXCLUDES(lock_);
  // Whether the child still runs (not ended, whether reaped or not). While the exit watch
  // watches, this is what it has seen, which costs no system call; else the system is asked.
  bool is_running() CORVANE_EXCLUDES(lock_);
  // From the exit watch: it watches from now on; it has seen the child end; it cannot watch.
  void watch_started() { watch_.store(Watch::watching, std::memory_order_release); }
  void watch_saw_end() { watch_.store(Watch::saw_end, std::memory_order_release); }
  void watch_failed() { watch_.store(Watch::none, std::memory_order_release); }
  // Kills the child's process group and then whoever else holds its pipes (outside the lock).
  void end() CORVANE_EXCLUDES(lock_);
  // end(), then waits for the child and reaps it.
  void end_and_reap() CORVANE_EXCLUDES(lock_);

 private:
  enum class Watch { none, watching, saw_end };

  mutable Mutex lock_{LockRank::session_part};  // held for the wait of a killed child only
  platform::ChildProcess process_ CORVANE_GUARDED_BY(lock_);
  std::atomic<Watch> watch_{Watch::none};
};

}  // namespace corvane::bridge
