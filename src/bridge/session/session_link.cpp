#include "bridge/session/session_link.hpp"

namespace corvane::bridge {

bool PendingTable::add(std::uint64_t id, AnswerSender sender) {
  MutexLock guard(lock_);
  if (!entries_) return false;
  (*entries_)[id] = std::move(sender);
  return true;
}

std::optional<AnswerSender> PendingTable::take(std::uint64_t id) {
  MutexLock guard(lock_);
  if (!entries_) return std::nullopt;
  const auto entry = entries_->find(id);
  if (entry == entries_->end()) return std::nullopt;
  AnswerSender sender = std::move(entry->second);
  entries_->erase(entry);
  return sender;
}

void PendingTable::claim(std::vector<RoutedAnswer>& answers, AnswerBatch& batch) {
  MutexLock guard(lock_);
  if (!entries_) return;
  for (RoutedAnswer& answer : answers) {
    const auto entry = entries_->find(answer.id);
    if (entry == entries_->end()) continue;
    if (answer.line) {
      answer.waiter_full = batch.hand_line(entry->second, *answer.line) == LineHanded::full;  // never blocks
      continue;
    }
    answer.waiter.emplace(std::move(entry->second));
    entries_->erase(entry);
  }
}

void PendingTable::close() {
  std::optional<std::unordered_map<std::uint64_t, AnswerSender>> closed;
  {
    MutexLock guard(lock_);
    closed.swap(entries_);
  }
  // The senders close here, outside the lock; each waiter wakes and sees its channel closed.
}

bool PendingTable::is_open() const {
  MutexLock guard(lock_);
  return entries_.has_value();
}

std::size_t PendingTable::waiting() const {
  MutexLock guard(lock_);
  return entries_ ? entries_->size() : 0;
}

void WriteClock::start(std::chrono::steady_clock::time_point now) {
  const auto ticks = now.time_since_epoch().count();
  auto idle = kIdle;
  (void)started_.compare_exchange_strong(idle, ticks == kIdle ? kIdle + 1 : ticks, std::memory_order_acq_rel);
}

void WriteClock::stop() { started_.store(kIdle, std::memory_order_release); }

std::optional<std::chrono::steady_clock::time_point> WriteClock::since() const {
  const auto ticks = started_.load(std::memory_order_acquire);
  if (ticks == kIdle) return std::nullopt;
  return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(ticks));
}

void append_to_tail(std::string& tail, std::string_view text, std::size_t limit) {
  tail.append(text);
  if (tail.size() <= limit) return;
  std::size_t cut = tail.size() - limit;
  while (cut < tail.size() && (static_cast<unsigned char>(tail[cut]) & 0xC0u) == 0x80u) ++cut;
  tail.erase(0, cut);
}

void StderrTail::append(std::string_view text) {
  MutexLock guard(lock_);
  append_to_tail(text_, text);
}

std::string StderrTail::text() const {
  MutexLock guard(lock_);
  return text_;
}

int SessionChild::pid() const {
  MutexLock guard(lock_);
  return process_.pid();
}

bool SessionChild::is_running() {
  switch (watch_.load(std::memory_order_acquire)) {
    case Watch::watching: return true;
    case Watch::saw_end: return false;
    case Watch::none: break;
  }
  MutexLock guard(lock_);
  const auto state = process_.try_wait();
  return state.has_value() && !state->has_value();
}

void SessionChild::end() {
  platform::ChildPipes pipes;
  {
    MutexLock guard(lock_);
    pipes = process_.pipes();
    (void)process_.kill();  // one that has ended already needs no kill
  }
  platform::end_pipe_holders(pipes);  // a descendant outside the group that holds the pipes
}

void SessionChild::end_and_reap() {
  end();
  MutexLock guard(lock_);
  (void)process_.wait();  // killed: the wait is short
}

}  // namespace corvane::bridge
