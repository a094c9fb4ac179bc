#pragma once
// The unbounded first-in first-out queue of complete lines for a session's standard input.
// One sending end (in the session, used by any thread), one receiving end (the writer
// thread). With the sender closed the receiver still gets what was queued, then sees the
// queue closed; with the receiver gone every put fails.
//
// One writes to the pipe at a time: the writer thread with a batch, or a sender that finds
// nothing queued and nobody writing, and writes its own line at once, as much of it as the
// pipe takes without waiting (so a request costs no hop to the writer thread); the rest goes
// to the writer thread, ahead of every line queued. No sender ever waits for the pipe. Lines
// stay in the order they were put. The receiver takes every waiting line at once, so that the
// writer hands a whole batch to one write; the two sides swap buffers, so that a steady flow
// allocates none.
#include <atomic>
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/mutex.hpp"

namespace corvane::bridge {

namespace detail {
struct LineQueue {
  Mutex lock{LockRank::channel};    // never held while anybody writes to the pipe
  std::condition_variable changed;  // a line queued, the pipe free again, or the sender closed
  std::vector<std::string> lines CORVANE_GUARDED_BY(lock);
  bool writing CORVANE_GUARDED_BY(lock) = false;  // the writer or a sender is writing to the pipe
  bool sender_gone CORVANE_GUARDED_BY(lock) = false;
  bool receiver_gone CORVANE_GUARDED_BY(lock) = false;
  bool receiver_closing CORVANE_GUARDED_BY(lock) = false;  // the receiver waits for a write to end
  std::atomic<bool> ready{false};                          // lines queued or sender gone: lets the writer spin unlocked
};
}  // namespace detail

class LineSender {
 public:
  // Writes as much of a line as the pipe takes now, without waiting: how many bytes it took
  // (0 when none), or the pipe's error.
  using WriteNow = std::function<std::expected<std::size_t, std::string>(std::string_view line)>;

  enum class Put { written, queued, closed, failed };

  explicit LineSender(std::shared_ptr<detail::LineQueue> queue) : queue_(std::move(queue)) {}
  LineSender(LineSender&&) noexcept = default;
  LineSender(const LineSender&) = delete;
  LineSender& operator=(const LineSender&) = delete;
  LineSender& operator=(LineSender&&) = delete;
  ~LineSender() { close(); }

  // Writes `line` through `write_now` when nothing is queued and nobody writes, else queues it;
  // what write_now did not take is queued first (queued: something is left for the writer).
  // closed: the sender was closed or the receiver has gone (the line is dropped); failed: the
  // direct write failed (the line is dropped: the pipe is broken). Safe from any thread.
  Put put(std::string line, const WriteNow& write_now = {});

  // No line is taken from now on; the receiver gets what is queued, then sees the end.
  void close() noexcept;

 private:
  std::shared_ptr<detail::LineQueue> queue_;
};

class LineReceiver {
 public:
  explicit LineReceiver(std::shared_ptr<detail::LineQueue> queue) : queue_(std::move(queue)) {}
  LineReceiver(LineReceiver&&) noexcept = default;
  LineReceiver(const LineReceiver&) = delete;
  LineReceiver& operator=(const LineReceiver&) = delete;
  LineReceiver& operator=(LineReceiver&&) = delete;
  // Waits for a sender's direct write in progress, so that the pipe may close after it.
  ~LineReceiver();

  // Waits until lines are queued and nobody writes, takes the pipe, and replaces the content
  // of `batch` (expected empty) with every line queued, in order; done_writing() gives the
  // pipe back. False, with `batch` empty, once the sender is closed and nothing is left.
  bool next_batch(std::vector<std::string>& batch);
  void done_writing();

 private:
  std::shared_ptr<detail::LineQueue> queue_;
};

struct LineQueueEnds {
  LineSender sender;
  LineReceiver receiver;
};
LineQueueEnds make_line_queue();

}  // namespace corvane::bridge
