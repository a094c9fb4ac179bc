#include "bridge/answer_channel.hpp"

#include "bridge/bridge_timings.hpp"
#include "bridge/spin_wait.hpp"

namespace corvane::bridge {

AnswerSender& AnswerSender::operator=(AnswerSender&& other) noexcept {
  if (this != &other) {
    close();
    slot_ = std::move(other.slot_);
  }
  return *this;
}

bool AnswerSender::send(Json answer) { return settle(std::move(answer)); }

bool AnswerSender::fail(Error reason) { return settle(std::unexpected(std::move(reason))); }

bool AnswerSender::settle(std::expected<Json, Error> outcome) {
  if (!slot_) return false;
  {
    MutexLock guard(slot_->lock);
    if (slot_->receiver_gone || slot_->sent) return false;
    slot_->sent = true;
    slot_->outcome = std::move(outcome);
    slot_->settled.store(true, std::memory_order_release);
  }
  slot_->changed.notify_all();
  return true;
}

void AnswerSender::close() noexcept {
  if (!slot_) return;
  {
    MutexLock guard(slot_->lock);
    slot_->sender_gone = true;
    slot_->settled.store(true, std::memory_order_release);
  }
  slot_->changed.notify_all();
  slot_.reset();
}

AnswerReceiver::~AnswerReceiver() {
  if (!slot_) return;
  MutexLock guard(slot_->lock);
  slot_->receiver_gone = true;
}

AnswerReceiver::Outcome AnswerReceiver::wait(std::optional<std::chrono::steady_clock::time_point> deadline,
                                             Json& answer, Error& failure) {
  spin_answer_wait([&] { return slot_->settled.load(std::memory_order_acquire); }, deadline);
  MutexLock guard(slot_->lock);
  while (!slot_->outcome && !slot_->sender_gone) {
    if (!deadline) {
      guard.wait(slot_->changed);
    } else if (!guard.wait_until(slot_->changed, *deadline) && !slot_->outcome && !slot_->sender_gone) {
      return Outcome::timed_out;
    }
  }
  if (!slot_->outcome) return Outcome::closed;
  std::expected<Json, Error> outcome = std::move(*slot_->outcome);
  slot_->outcome.reset();
  if (!outcome) {
    failure = std::move(outcome.error());
    return Outcome::failed;
  }
  answer = std::move(*outcome);
  return Outcome::answered;
}

AnswerChannel make_answer_channel() {
  auto slot = std::make_shared<detail::AnswerSlot>();
  return {AnswerSender{slot}, AnswerReceiver{slot}};
}

}  // namespace corvane::bridge
