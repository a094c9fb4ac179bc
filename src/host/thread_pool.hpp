#pragma once
// A pool of threads that grows on demand up to a maximum and lets threads go after an idle
// spell: the runtime's blocking pool. The pool owns its threads and joins them all at its end.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <list>
#include <memory>
#include <thread>
#include <vector>

#include "common/mutex.hpp"

namespace corvane::host {

// One unit of work. Exactly one of run() and cancel() is called.
class PoolJob {
 public:
  virtual ~PoolJob() = default;
  virtual void run() = 0;
  // Called instead of run() when the pool shuts down before the job started, or when no
  // thread could be started for it.
  virtual void cancel() = 0;
};

class ThreadPool {
 public:
  ThreadPool(std::size_t max_threads, std::chrono::milliseconds keep_alive);
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;
  // Stops taking jobs, cancels the queued ones, and joins every thread (so it waits for jobs
  // that are running). A job submitted from then on is cancelled at once.
  ~ThreadPool();

  void submit(std::unique_ptr<PoolJob> job);

  std::size_t thread_count() const;

 private:
  void serve(std::list<std::thread>::iterator self) CORVANE_EXCLUDES(mutex_);
  void start_thread_locked() CORVANE_REQUIRES(mutex_);

  const std::size_t max_threads_;
  const std::chrono::milliseconds keep_alive_;

  mutable Mutex mutex_{LockRank::innermost};  // no job runs and no thread is joined under it
  std::condition_variable wake_;              // a job queued, or the pool stopping
  std::condition_variable all_gone_;          // the last thread left
  std::deque<std::unique_ptr<PoolJob>> queue_ CORVANE_GUARDED_BY(mutex_);
  // Live threads. A thread's own record is moved to finished_ as it leaves its loop.
  std::list<std::thread> threads_ CORVANE_GUARDED_BY(mutex_);
  std::vector<std::thread> finished_ CORVANE_GUARDED_BY(mutex_);  // left their loop, to be joined
  std::size_t idle_ CORVANE_GUARDED_BY(mutex_) = 0;               // threads waiting for work
  bool stopping_ CORVANE_GUARDED_BY(mutex_) = false;
};

}  // namespace corvane::host
