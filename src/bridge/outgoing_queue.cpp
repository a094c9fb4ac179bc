#include "bridge/outgoing_queue.hpp"

#include "bridge/bridge_timings.hpp"
#include "bridge/spin_wait.hpp"

namespace corvane::bridge {

LineSender::~LineSender() {
  if (!queue_) return;
  {
    std::lock_guard guard(queue_->lock);
    queue_->sender_gone = true;
    queue_->ready.store(true, std::memory_order_release);
  }
  queue_->changed.notify_all();
}

bool LineSender::put(std::string line) {
  {
    std::lock_guard guard(queue_->lock);
    if (queue_->receiver_gone) return false;
    queue_->lines.push_back(std::move(line));
    queue_->ready.store(true, std::memory_order_release);
  }
  queue_->changed.notify_one();
  return true;
}

LineReceiver::~LineReceiver() {
  if (!queue_) return;
  std::lock_guard guard(queue_->lock);
  queue_->receiver_gone = true;
  queue_->lines.clear();
}

std::optional<std::string> LineReceiver::next() {
  spin_until([&] { return queue_->ready.load(std::memory_order_acquire); }, writer_spin, std::nullopt);
  std::unique_lock guard(queue_->lock);
  queue_->changed.wait(guard, [&] { return !queue_->lines.empty() || queue_->sender_gone; });
  if (queue_->lines.empty()) return std::nullopt;
  std::string line = std::move(queue_->lines.front());
  queue_->lines.pop_front();
  if (queue_->lines.empty() && !queue_->sender_gone) queue_->ready.store(false, std::memory_order_relaxed);
  return line;
}

LineQueueEnds make_line_queue() {
  auto queue = std::make_shared<detail::LineQueue>();
  return {LineSender{queue}, LineReceiver{queue}};
}

}  // namespace corvane::bridge
