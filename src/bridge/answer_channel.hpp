#pragma once
// A one-shot channel for one MCP answer. The sender sits in the session's pending table; the
// receiver stays with the waiting request. Dropping the sender without a value closes the
// channel, which wakes the waiter.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <expected>
#include <memory>
#include <optional>

#include "common/error.hpp"
#include "common/json.hpp"
#include "common/mutex.hpp"

namespace corvane::bridge {

namespace detail {
struct AnswerSlot {
  Mutex lock;  // leaf lock
  std::condition_variable changed;  // the outcome came, or the sender went
  // The answer, or why the answer that came could not be taken.
  std::optional<std::expected<Json, Error>> outcome CORVANE_GUARDED_BY(lock);
  bool sent CORVANE_GUARDED_BY(lock) = false;
  bool sender_gone CORVANE_GUARDED_BY(lock) = false;
  bool receiver_gone CORVANE_GUARDED_BY(lock) = false;
  std::atomic<bool> settled{false};  // an outcome came or the sender went: lets a waiter spin unlocked
};
}  // namespace detail

class AnswerSender {
 public:
  AnswerSender() = default;
  explicit AnswerSender(std::shared_ptr<detail::AnswerSlot> slot) : slot_(std::move(slot)) {}
  AnswerSender(AnswerSender&&) noexcept = default;
  AnswerSender& operator=(AnswerSender&& other) noexcept;
  AnswerSender(const AnswerSender&) = delete;
  AnswerSender& operator=(const AnswerSender&) = delete;
  ~AnswerSender() { close(); }

  // Delivers the answer (once; a second send is refused). Never blocks. False when the
  // receiver has gone.
  bool send(Json answer);
  // Delivers, instead of an answer, why the answer could not be taken. Same rules as send.
  bool fail(Error reason);

 private:
  bool settle(std::expected<Json, Error> outcome);
  void close() noexcept;
  std::shared_ptr<detail::AnswerSlot> slot_;
};

class AnswerReceiver {
 public:
  enum class Outcome { answered, failed, closed, timed_out };

  explicit AnswerReceiver(std::shared_ptr<detail::AnswerSlot> slot) : slot_(std::move(slot)) {}
  AnswerReceiver(AnswerReceiver&&) noexcept = default;
  AnswerReceiver(const AnswerReceiver&) = delete;
  AnswerReceiver& operator=(const AnswerReceiver&) = delete;
  ~AnswerReceiver();

  // Waits for the outcome until `deadline` (without one: until the sender settles or goes).
  // On answered, `answer` holds it; on failed, `failure` holds the reason.
  Outcome wait(std::optional<std::chrono::steady_clock::time_point> deadline, Json& answer, Error& failure);

 private:
  std::shared_ptr<detail::AnswerSlot> slot_;
};

struct AnswerChannel {
  AnswerSender sender;
  AnswerReceiver receiver;
};
AnswerChannel make_answer_channel();

}  // namespace corvane::bridge
