#pragma once
// A mutex that says what it guards. Members marked CORVANE_GUARDED_BY(lock) may be touched only
// with `lock` held, and functions marked CORVANE_REQUIRES / CORVANE_EXCLUDES say which locks
// their callers hold; clang checks all of it at compile time (-Wthread-safety, the analysis
// abseil and LLVM use). Other compilers see a plain std::mutex.
//
// Waits on a condition variable go through MutexLock, which keeps std::condition_variable
// (no second internal mutex as std::condition_variable_any has). Write the condition as a
// loop in the function that holds the lock: the analysis cannot see a lock held inside a
// predicate lambda.
#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define CORVANE_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define CORVANE_THREAD_ANNOTATION(x)
#endif

#define CORVANE_CAPABILITY(name) CORVANE_THREAD_ANNOTATION(capability(name))
#define CORVANE_SCOPED_CAPABILITY CORVANE_THREAD_ANNOTATION(scoped_lockable)
#define CORVANE_GUARDED_BY(lock) CORVANE_THREAD_ANNOTATION(guarded_by(lock))
#define CORVANE_PT_GUARDED_BY(lock) CORVANE_THREAD_ANNOTATION(pt_guarded_by(lock))
#define CORVANE_ACQUIRED_BEFORE(...) CORVANE_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define CORVANE_REQUIRES(...) CORVANE_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define CORVANE_EXCLUDES(...) CORVANE_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define CORVANE_ACQUIRE(...) CORVANE_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define CORVANE_RELEASE(...) CORVANE_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define CORVANE_RETURN_CAPABILITY(x) CORVANE_THREAD_ANNOTATION(lock_returned(x))

namespace corvane {

// A hint to the processor that this thread is busy-waiting.
inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

class CORVANE_CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() CORVANE_ACQUIRE() { acquire(mutex_); }
  void unlock() CORVANE_RELEASE() { mutex_.unlock(); }

 private:
  friend class MutexLock;

  // Every lock here is held for a moment: a few tries before sleeping on a lock that is taken
  // spare the sleep and the wake-up, which cost far more than the wait (as glibc's adaptive
  // mutexes do).
  static constexpr int kTriesBeforeSleeping = 200;
  static void acquire(std::mutex& mutex) {
    for (int i = 0; i < kTriesBeforeSleeping; ++i) {
      if (mutex.try_lock()) return;
      cpu_relax();
    }
    mutex.lock();
  }

  std::mutex mutex_;
};

// Holds a Mutex from construction to destruction. unlock() and lock() let it go for a while
// (to run a job or close a handle outside it); waits release it while they sleep.
class CORVANE_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) CORVANE_ACQUIRE(mutex) : lock_(mutex.mutex_, std::defer_lock) { lock(); }
  ~MutexLock() CORVANE_RELEASE() = default;
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void unlock() CORVANE_RELEASE() { lock_.unlock(); }
  void lock() CORVANE_ACQUIRE() {
    Mutex::acquire(*lock_.mutex());
    lock_ = std::unique_lock<std::mutex>(*lock_.release(), std::adopt_lock);
  }

  // One wait: wakes on a notification (or spuriously); the caller checks its condition again.
  void wait(std::condition_variable& changed) { changed.wait(lock_); }
  // False when `deadline` has passed.
  template <class Clock, class Duration>
  bool wait_until(std::condition_variable& changed, const std::chrono::time_point<Clock, Duration>& deadline) {
    return changed.wait_until(lock_, deadline) == std::cv_status::no_timeout;
  }

 private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace corvane
