#include "host/thread_pool.hpp"

#include <system_error>
#include <utility>

namespace corvane::host {

ThreadPool::ThreadPool(std::size_t max_threads, std::chrono::milliseconds keep_alive)
    : max_threads_(max_threads == 0 ? 1 : max_threads), keep_alive_(keep_alive) {}

ThreadPool::~ThreadPool() {
  std::deque<std::unique_ptr<PoolJob>> cancelled;
  {
    MutexLock lock(mutex_);
    stopping_ = true;
    cancelled.swap(queue_);
  }
  wake_.notify_all();
  for (auto& job : cancelled) job->cancel();
  std::vector<std::thread> exited;
  {
    MutexLock lock(mutex_);
    while (!threads_.empty()) lock.wait(all_gone_);
    exited.swap(finished_);
  }
  for (auto& thread : exited) thread.join();
}

void ThreadPool::submit(std::unique_ptr<PoolJob> job) {
  std::vector<std::thread> exited;
  std::unique_ptr<PoolJob> refused;  // cancelled once the lock is let go
  {
    MutexLock lock(mutex_);
    exited.swap(finished_);
    if (stopping_) {
      refused = std::move(job);
    } else {
      queue_.push_back(std::move(job));
      if (queue_.size() <= idle_) {
        wake_.notify_one();
      } else if (threads_.size() < max_threads_) {
        try {
          start_thread_locked();
        } catch (const std::system_error&) {
          // No new thread: the job waits for a busy one, or is cancelled when none exists.
          if (threads_.empty()) {
            refused = std::move(queue_.back());
            queue_.pop_back();
          }
        }
      }
    }
  }
  for (auto& thread : exited) thread.join();
  if (refused) refused->cancel();
}

std::size_t ThreadPool::thread_count() const {
  MutexLock lock(mutex_);
  return threads_.size();
}

void ThreadPool::start_thread_locked() {
  threads_.emplace_back();
  const auto self = std::prev(threads_.end());
  try {
    *self = std::thread([this, self] { serve(self); });
  } catch (...) {
    threads_.erase(self);
    throw;
  }
}

void ThreadPool::serve(std::list<std::thread>::iterator self) {
  MutexLock lock(mutex_);
  for (;;) {
    if (!queue_.empty()) {
      auto job = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      job->run();
      job.reset();
      lock.lock();
      continue;
    }
    if (stopping_) break;
    ++idle_;
    const auto deadline = std::chrono::steady_clock::now() + keep_alive_;
    bool woken = true;
    while (queue_.empty() && !stopping_ && woken) woken = lock.wait_until(wake_, deadline);
    --idle_;
    if (queue_.empty() && !stopping_) break;  // idle for the whole keep-alive
  }
  // The thread leaves its record for the next submit or the pool's end to join.
  finished_.push_back(std::move(*self));
  threads_.erase(self);
  if (threads_.empty()) all_gone_.notify_all();
}

}  // namespace corvane::host
