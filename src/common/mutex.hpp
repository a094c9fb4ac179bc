#pragma once
// A mutex that says what it guards. Members marked CORVANE_GUARDED_BY(lock) may be touched only
// with `lock` held, and functions marked CORVANE_REQUIRES / CORVANE_EXCLUDES say which locks
// their callers hold; clang checks all of it at compile time (-Wthread-safety, the analysis
// abseil and LLVM use). Other compilers see a plain std::mutex.
//
// Every Mutex has a rank in the program's lock order (LockRank below). Debug builds check the
// order at every lock taken, so the order is enforced by the tests rather than only written down.
//
// Waits on a condition variable go through MutexLock, which keeps std::condition_variable
// (no second internal mutex as std::condition_variable_any has). Write the condition as a
// loop in the function that holds the lock: the analysis cannot see a lock held inside a
// predicate lambda.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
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

// Where a lock stands in the program's lock order, outermost first. A thread takes a lock only
// while every lock it already holds has an earlier rank, so two locks of one rank are never
// held together, and no two threads can wait for each other through these locks.
enum class LockRank : unsigned char {
  bridge_sessions = 1,  // the bridge's session lock: held through a session's start
  session_part,         // the saved path; a session's Studio ids, pending requests, child, clock
  channel,              // an answer slot; a session's line queue
  innermost,            // platform and blocking-pool locks: no other lock is taken under them
};

namespace detail {

// The ranks of the locks this thread holds, in the order taken (so rising). Debug builds only.
struct HeldLocks {
  // Ranks rise strictly, so a thread holds at most one lock of each.
  static constexpr std::size_t kMost = static_cast<std::size_t>(LockRank::innermost);
  std::array<LockRank, kMost> ranks{};
  std::size_t count = 0;
};
inline thread_local HeldLocks held_locks;

[[noreturn]] inline void lock_order_broken(LockRank taking, LockRank held) {
  std::fprintf(stderr, "lock order broken: a lock of rank %d taken while one of rank %d is held\n",
               static_cast<int>(taking), static_cast<int>(held));
  std::abort();
}

inline void taking_lock([[maybe_unused]] LockRank rank) {
#ifndef NDEBUG
  HeldLocks& held = held_locks;
  if (held.count > 0 && held.ranks[held.count - 1] >= rank) lock_order_broken(rank, held.ranks[held.count - 1]);
  held.ranks[held.count++] = rank;
#endif
}

inline void released_lock([[maybe_unused]] LockRank rank) {
#ifndef NDEBUG
  HeldLocks& held = held_locks;
  for (std::size_t i = held.count; i-- > 0;) {
    if (held.ranks[i] != rank) continue;
    for (std::size_t j = i; j + 1 < held.count; ++j) held.ranks[j] = held.ranks[j + 1];
    --held.count;
    return;
  }
#endif
}

}  // namespace detail

class CORVANE_CAPABILITY("mutex") Mutex {
 public:
  explicit Mutex(LockRank rank) : rank_(rank) {}
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() CORVANE_ACQUIRE() {
    detail::taking_lock(rank_);
    acquire(mutex_);
  }
  void unlock() CORVANE_RELEASE() {
    mutex_.unlock();
    detail::released_lock(rank_);
  }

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

  const LockRank rank_;
  std::mutex mutex_;
};

// Holds a Mutex from construction to destruction. unlock() and lock() let it go for a while
// (to run a job or close a handle outside it); waits release it while they sleep.
class CORVANE_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) CORVANE_ACQUIRE(mutex) : rank_(mutex.rank_), lock_(mutex.mutex_, std::defer_lock) {
    lock();
  }
  ~MutexLock() CORVANE_RELEASE() {
    if (!lock_.owns_lock()) return;
    lock_.unlock();
    detail::released_lock(rank_);
  }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void unlock() CORVANE_RELEASE() {
    lock_.unlock();
    detail::released_lock(rank_);
  }
  void lock() CORVANE_ACQUIRE() {
    detail::taking_lock(rank_);
    Mutex::acquire(*lock_.mutex());
    lock_ = std::unique_lock<std::mutex>(*lock_.release(), std::adopt_lock);
  }

  // One wait: wakes on a notification (or spuriously); the caller checks its condition again.
  // The lock counts as held throughout: a waiting thread takes no other.
  void wait(std::condition_variable& changed) { changed.wait(lock_); }
  // False when `deadline` has passed.
  template <class Clock, class Duration>
  [[nodiscard]] bool wait_until(std::condition_variable& changed,
                                const std::chrono::time_point<Clock, Duration>& deadline) {
    return changed.wait_until(lock_, deadline) == std::cv_status::no_timeout;
  }

 private:
  const LockRank rank_;
  std::unique_lock<std::mutex> lock_;
};

}  // namespace corvane
