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

bool AnswerSender::send(Json answer) {
  if (!slot_) return false;
  {
    std::lock_guard guard(slot_->lock);
    if (slot_->receiver_gone || slot_->sent) return false;
    slot_->sent = true;
    slot_->value = std::move(answer);
    slot_->settled.store(true, std::memory_order_release);
  }
  slot_->changed.notify_all();
  return true;
}

bool AnswerSender::fail(std::string reason) {
  if (!slot_) return false;
  {
    std::lock_guard guard(slot_->lock);
    if (slot_->receiver_gone || slot_->sent) return false;
    slot_->sent = true;
    slot_->failure = std::move(reason);
    slot_->settled.store(true, std::memory_order_release);
  }
  slot_->changed.notify_all();
  return true;
}

void AnswerSender::close() noexcept {
  if (!slot_) return;
  {
    std::lock_guard guard(slot_->lock);
    slot_->sender_gone = true;
    slot_->settled.store(true, std::memory_order_release);
  }
  slot_->changed.notify_all();
  slot_.reset();
}

AnswerReceiver::~AnswerReceiver() {
  if (!slot_) return;
  std::lock_guard guard(slot_->lock);
  slot_->receiver_gone = true;
}

AnswerReceiver::Outcome AnswerReceiver::wait(
    std::optional<std::chrono::steady_clock::time_point> deadline, Json& answer, std::string& failure) {
  spin_until([&] { return slot_->settled.load(std::memory_order_acquire); }, answer_spin, deadline);
  std::unique_lock guard(slot_->lock);
  const auto ready = [&] { return slot_->value.has_value() || slot_->failure.has_value() || slot_->sender_gone; };
  if (deadline) {
    if (!slot_->changed.wait_until(guard, *deadline, ready)) return Outcome::timed_out;
  } else {
    slot_->changed.wait(guard, ready);
  }
  if (slot_->failure) {
    failure = std::move(*slot_->failure);
    slot_->failure.reset();
    return Outcome::failed;
  }
  if (!slot_->value) return Outcome::closed;
  answer = std::move(*slot_->value);
  slot_->value.reset();
  return Outcome::answered;
}

std::optional<std::expected<Json, std::string>> AnswerReceiver::try_take() {
  std::lock_guard guard(slot_->lock);
  std::optional<std::expected<Json, std::string>> taken;
  if (slot_->value) {
    taken = std::move(*slot_->value);
  } else if (slot_->failure) {
    taken = std::unexpected(std::move(*slot_->failure));
  }
  slot_->value.reset();
  slot_->failure.reset();
  return taken;
}

AnswerChannel make_answer_channel() {
  auto slot = std::make_shared<detail::AnswerSlot>();
  return {AnswerSender{slot}, AnswerReceiver{slot}};
}

}  // namespace corvane::bridge
