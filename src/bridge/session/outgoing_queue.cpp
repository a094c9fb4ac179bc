#include "bridge/session/outgoing_queue.hpp"

#include "bridge/bridge_timings.hpp"
#include "bridge/session/spin_wait.hpp"

namespace corvane::bridge {

void LineSender::close() noexcept {
  if (!queue_) return;
  {
    MutexLock guard(queue_->lock);
    queue_->sender_gone = true;
    queue_->ready.store(true, std::memory_order_release);
  }
  queue_->changed.notify_all();
}

LineSender::Put LineSender::put(std::string line, const WriteNow& write_now) {
  detail::LineQueue& queue = *queue_;
  MutexLock guard(queue.lock);
  if (queue.sender_gone || queue.receiver_gone) return Put::closed;
  if (!write_now || queue.writing || !queue.lines.empty()) {
    queue.lines.push_back(std::move(line));
    queue.ready.store(true, std::memory_order_release);
    // While someone writes, the writer learns of the line when that write ends.
    const bool wake = !queue.writing;
    guard.unlock();
    if (wake) queue.changed.notify_all();
    return Put::queued;
  }
  queue.writing = true;
  guard.unlock();
  const auto written = write_now(line);
  guard.lock();
  queue.writing = false;
  Put outcome = Put::written;
  if (!written) {
    outcome = Put::failed;
  } else if (*written < line.size()) {
    // The rest is the writer's, ahead of whatever was queued meanwhile.
    line.erase(0, *written);
    queue.lines.insert(queue.lines.begin(), std::move(line));
    outcome = Put::queued;
  }
  // The pipe is free again: that matters to the writer only when lines wait for it (with none
  // it sleeps on, and waking it for nothing would cost this request a wake-up).
  const bool wake = !queue.lines.empty() || queue.receiver_closing;
  if (!queue.lines.empty()) queue.ready.store(true, std::memory_order_release);
  guard.unlock();
  if (wake) queue.changed.notify_all();
  return outcome;
}

LineReceiver::~LineReceiver() {
  if (!queue_) return;
  std::vector<std::string> dropped;
  {
    MutexLock guard(queue_->lock);
    queue_->receiver_closing = true;
    while (queue_->writing) guard.wait(queue_->changed);
    queue_->receiver_gone = true;
    dropped.swap(queue_->lines);
  }
}

bool LineReceiver::next_batch(std::vector<std::string>& batch) {
  detail::LineQueue& queue = *queue_;
  spin_until([&] { return queue.ready.load(std::memory_order_acquire); }, writer_spin, std::nullopt);
  MutexLock guard(queue.lock);
  while (queue.writing || (queue.lines.empty() && !queue.sender_gone)) guard.wait(queue.changed);
  if (queue.lines.empty()) return false;
  queue.writing = true;
  batch.swap(queue.lines);  // the queue keeps the writer's emptied buffer for the next lines
  if (!queue.sender_gone) queue.ready.store(false, std::memory_order_relaxed);
  return true;
}

void LineReceiver::done_writing() {
  {
    MutexLock guard(queue_->lock);
    queue_->writing = false;
  }
  queue_->changed.notify_all();
}

LineQueueEnds make_line_queue() {
  auto queue = std::make_shared<detail::LineQueue>();
  return {LineSender{queue}, LineReceiver{queue}};
}

}  // namespace corvane::bridge
