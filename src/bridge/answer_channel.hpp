#pragma once
// A one-shot channel for one MCP answer. The sender sits in the session's pending table; the
// receiver stays with the waiting request. Dropping the sender without a value closes the
// channel, which wakes the waiter.
#include <atomic>
#include <chrono>
#include <expected>
#include <string>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "common/json.hpp"

namespace corvane::bridge {

namespace detail {
struct AnswerSlot {
  std::mutex lock;  // leaf lock
  std::condition_variable changed;
  std::optional<Json> value;
  std::optional<std::string> failure;  // the answer came but could not be read
  bool sent = false;
  bool sender_gone = false;
  bool receiver_gone = false;
  std::atomic<bool> settled{false};  // a value came or the sender went: lets a waiter spin unlocked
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
  bool fail(std::string reason);

 private:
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

  // Waits for the answer until `deadline` (without one: for ever). On answered, `answer`
  // holds it; on failed, `failure` holds the reason.
  Outcome wait(std::optional<std::chrono::steady_clock::time_point> deadline, Json& answer,
               std::string& failure);

  // The answer (or the failure) when one is there, without waiting.
  std::optional<std::expected<Json, std::string>> try_take();

 private:
  std::shared_ptr<detail::AnswerSlot> slot_;
};

struct AnswerChannel {
  AnswerSender sender;
  AnswerReceiver receiver;
};
AnswerChannel make_answer_channel();

}  // namespace corvane::bridge
