#include "bridge/session/answer_channel.hpp"

#include <iterator>

#include "bridge/bridge_timings.hpp"
#include "bridge/session/spin_wait.hpp"

namespace corvane::bridge {

namespace detail {

void wake_sleepers(SleeperList& sleepers, bool hand_all) {
  std::size_t end = sleepers.size();
  for (std::size_t next = 0; next < end; ++next) {
    AnswerSlot& slot = *sleepers[next];
    // The first of the rest stay with this waker; the woken receiver takes the others.
    const std::size_t rest = end - next - 1;
    const std::size_t share_begin = next + 1 + (hand_all ? 0 : rest / 2);
    bool woken = false;
    {
      MutexLock guard(slot.lock);
      slot.listed = false;
      if (slot.sleeping) {
        woken = true;
        slot.to_wake.assign(std::make_move_iterator(sleepers.begin() + static_cast<std::ptrdiff_t>(share_begin)),
                            std::make_move_iterator(sleepers.begin() + static_cast<std::ptrdiff_t>(end)));
      }
    }
    // A receiver awake already has found what came by itself; its share stays here.
    if (!woken) continue;
    slot.changed.notify_one();
    end = share_begin;
  }
  sleepers.clear();
}

namespace {

// Under the slot's lock, after something was handed over: whether the receiver sleeps and so
// must be woken (once per batch however much it is handed).
bool needs_waking(AnswerSlot& slot) CORVANE_REQUIRES(slot.lock) {
  if (!slot.sleeping || slot.listed) return false;
  slot.listed = true;
  return true;
}

}  // namespace
}  // namespace detail

AnswerSender& AnswerSender::operator=(AnswerSender&& other) noexcept {
  if (this != &other) {
    close();
    slot_ = std::move(other.slot_);
    settled_ = other.settled_;
  }
  return *this;
}

bool AnswerSender::send(Json answer) { return settle(std::move(answer), nullptr); }

bool AnswerSender::fail(Error reason) { return settle(std::unexpected(std::move(reason)), nullptr); }

bool AnswerSender::settle(std::expected<Json, Error> outcome, detail::SleeperList* sleepers) {
  if (!slot_) return false;
  bool wake = false;
  {
    MutexLock guard(slot_->lock);
    if (slot_->receiver_gone || slot_->sent) return false;
    slot_->sent = true;
    slot_->outcome = std::move(outcome);
    slot_->arrived.store(true, std::memory_order_release);
    // A receiver that spins, or looks next (under this lock), finds the outcome by itself.
    wake = sleepers != nullptr ? detail::needs_waking(*slot_) : slot_->sleeping;
  }
  settled_ = true;
  if (wake) {
    if (sleepers != nullptr) {
      sleepers->push_back(slot_);
    } else {
      slot_->changed.notify_one();
    }
  }
  return true;
}

LineHanded AnswerSender::hand_line(std::string& line, detail::SleeperList& sleepers) {
  if (!slot_) return LineHanded::refused;
  bool wake = false;
  detail::AnswerSlot& slot = *slot_;
  {
    MutexLock guard(slot.lock);
    if (slot.receiver_gone || slot.sent) return LineHanded::refused;
    if (slot.unread_lines > 0 &&
        (slot.unread_lines >= unread_lines_limit || slot.unread_bytes + line.size() > unread_bytes_limit)) {
      return LineHanded::full;
    }
    ++slot.unread_lines;
    slot.unread_bytes += line.size();
    slot.lines.push_back(std::move(line));
    slot.arrived.store(true, std::memory_order_release);
    wake = detail::needs_waking(slot);
  }
  if (wake) sleepers.push_back(slot_);
  return LineHanded::handed;
}

void AnswerSender::close() noexcept {
  if (!slot_) return;
  if (!settled_) {
    {
      MutexLock guard(slot_->lock);
      slot_->sender_gone = true;
      slot_->arrived.store(true, std::memory_order_release);
    }
    slot_->changed.notify_one();
  }
  slot_.reset();
  settled_ = false;
}

bool AnswerBatch::send(AnswerSender& sender, std::expected<Json, Error> outcome) {
  return sender.settle(std::move(outcome), &sleepers_);
}

LineHanded AnswerBatch::hand_line(AnswerSender& sender, std::string& line) { return sender.hand_line(line, sleepers_); }

void AnswerBatch::wake() {
  if (!sleepers_.empty()) detail::wake_sleepers(sleepers_, true);
}

AnswerReceiver::~AnswerReceiver() {
  if (!slot_) return;
  MutexLock guard(slot_->lock);
  slot_->receiver_gone = true;
}

AnswerReceiver::Outcome AnswerReceiver::wait(std::optional<std::chrono::steady_clock::time_point> deadline,
                                             Json& answer, Error& failure, const LineReader& read_line) {
  detail::AnswerSlot& slot = *slot_;
  spin_answer_wait([&] { return slot.arrived.load(std::memory_order_acquire); }, deadline);
  detail::SleeperList handed;  // filled only by the one that wakes this receiver
  std::vector<std::string> lines;
  std::optional<std::expected<Json, Error>> outcome;
  bool timed_out = false;
  bool closed = false;
  const auto past_deadline = [&deadline] { return deadline && std::chrono::steady_clock::now() >= *deadline; };
  {
    MutexLock guard(slot.lock);
    for (;;) {
      if (!slot.lines.empty()) {
        // Past the deadline, what is held now is the last that this wait reads.
        const bool last_look = past_deadline();
        lines.swap(slot.lines);
        guard.unlock();
        if (!handed.empty()) detail::wake_sleepers(handed, false);  // the others first
        std::size_t bytes = 0;
        for (const std::string& line : lines) {
          bytes += line.size();  // read, or dropped behind the answer
          if (read_line && !outcome) outcome = read_line(line);
        }
        guard.lock();
        slot.unread_lines -= lines.size();
        slot.unread_bytes -= bytes;
        lines.clear();
        if (outcome) break;
        if (last_look) break;
        continue;
      }
      if (slot.outcome || slot.sender_gone) {
        outcome.swap(slot.outcome);
        closed = !outcome;
        break;
      }
      if (timed_out) break;
      slot.sleeping = true;
      timed_out = deadline ? !guard.wait_until(slot.changed, *deadline) : (guard.wait(slot.changed), false);
      slot.sleeping = false;
      for (auto& other : slot.to_wake) handed.push_back(std::move(other));
      slot.to_wake.clear();
      // Timed out: one more look at what may have come meanwhile.
    }
  }
  if (!handed.empty()) detail::wake_sleepers(handed, false);
  if (!outcome) return closed ? Outcome::closed : Outcome::timed_out;
  if (!*outcome) {
    failure = std::move(outcome->error());
    return Outcome::failed;
  }
  answer = std::move(**outcome);
  return Outcome::answered;
}

AnswerChannel make_answer_channel() {
  auto slot = std::make_shared<detail::AnswerSlot>();
  return {AnswerSender{slot}, AnswerReceiver{slot}};
}

}  // namespace corvane::bridge
