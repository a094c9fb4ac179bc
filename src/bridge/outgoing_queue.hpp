#pragma once
// The unbounded first-in first-out queue of complete lines for a session's writer thread.
// One sending end (in the session), one receiving end (the writer). With the sender gone the
// receiver still gets what was queued, then sees the queue closed; with the receiver gone
// every put fails.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace corvane::bridge {

namespace detail {
struct LineQueue {
  std::mutex lock;  // leaf lock
  std::condition_variable changed;
  std::deque<std::string> lines;
  bool sender_gone = false;
  bool receiver_gone = false;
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

  // Waits for the next line; nullopt once the sender has gone and the queue is empty.
  std::optional<std::string> next();

 private:
  std::shared_ptr<detail::LineQueue> queue_;
};

struct LineQueueEnds {
  LineSender sender;
  LineReceiver receiver;
};
LineQueueEnds make_line_queue();

}  // namespace corvane::bridge
