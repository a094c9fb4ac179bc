#include "bridge/outgoing_queue.hpp"

#include "bridge/bridge_timings.hpp"
#include "bridge/spin_wait.hpp"

namespace corvane::bridge {

LineSender::~LineSender() {
  if (!queue_) return;
  {
    MutexLock guard(queue_->lock);
    queue_->sender_gone = true;
    queue_->ready.store(true, std::memory_order_release);
  }
  queue_->changed.notify_all();
}

bool LineSender::put(std::string line) {
  {
    MutexLock guard(queue_->lock);
    if (queue_->receiver_gone) return false;
    queue_->lines.push_back(std::move(line));
    queue_->ready.store(true, std::memory_order_release);
  }
  queue_->changed.notify_one();
  return true;
}

LineReceiver::~LineReceiver() {
  if (!queue_) return;
  std::vector<std::string> dropped;
  {
    MutexLock guard(queue_->lock);
    queue_->receiver_gone = true;
    dropped.swap(queue_->lines);
  }
}

bool LineReceiver::next_batch(std::vector<std::string>& batch) {
  spin_until([&] { return queue_->ready.load(std::memory_order_acquire); }, writer_spin, std::nullopt);
  MutexLock guard(queue_->lock);
  while (queue_->lines.empty() && !queue_->sender_gone) guard.wait(queue_->changed);
  if (queue_->lines.empty()) return false;
  batch.swap(queue_->lines);  // the queue keeps the writer's emptied buffer for the next lines
  if (!queue_->sender_gone) queue_->ready.store(false, std::memory_order_relaxed);
  return true;
}

LineQueueEnds make_line_queue() {
  auto queue = std::make_shared<detail::LineQueue>();
  return {LineSender{queue}, LineReceiver{queue}};
}

}  // namespace corvane::bridge
