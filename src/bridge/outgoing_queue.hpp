#pragma once
// The unbounded first-in first-out queue of complete lines for a session's writer thread.
// One sending end (in the session), one receiving end (the writer). With the sender gone the
// receiver still gets what was queued, then sees the queue closed; with the receiver gone
// every put fails. The receiver takes every waiting line at once, so that the writer hands a
// whole batch to one write; the two sides swap buffers, so that a steady flow allocates none.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <string>
#include <vector>

#include "common/mutex.hpp"

namespace corvane::bridge {

namespace detail {
struct LineQueue {
  Mutex lock;  // leaf lock
  std::condition_variable changed;  // a line queued, or the sender gone
  std::vector<std::string> lines CORVANE_GUARDED_BY(lock);
  bool sender_gone CORVANE_GUARDED_BY(lock) = false;
  bool receiver_gone CORVANE_GUARDED_BY(lock) = false;
  std::atomic<bool> ready{false};  // lines queued or sender gone: lets the writer spin unlocked
};
}  // namespace detail

class LineSender {
 public:
  explicit LineSender(std::shared_ptr<detail::LineQueue> queue) : queue_(std::move(queue)) {}
  LineSender(LineSender&&) noexcept = default;
  LineSender(const LineSender&) = delete;
  LineSender& operator=(const LineSender&) = delete;
  LineSender& operator=(LineSender&&) = delete;
  ~LineSender();

  // False when the receiver has gone (the line is then dropped).
  bool put(std::string line);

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
  ~LineReceiver();

  // Waits for lines and replaces the content of `batch` (expected empty) with every line
  // queued, in order. False, with `batch` empty, once the sender has gone and the queue is
  // empty.
  bool next_batch(std::vector<std::string>& batch);

 private:
  std::shared_ptr<detail::LineQueue> queue_;
};

struct LineQueueEnds {
  LineSender sender;
  LineReceiver receiver;
};
LineQueueEnds make_line_queue();

}  // namespace corvane::bridge
