#pragma once
// A bounded busy wait, used before sleeping on a condition variable.
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "bridge/bridge_timings.hpp"
#include "common/mutex.hpp"  // cpu_relax

namespace corvane::bridge {

// Polls `done` until it holds, `spin` has passed or `deadline` is reached. True when done.
template <typename Done>
bool spin_until(Done done, std::chrono::microseconds spin,
                std::optional<std::chrono::steady_clock::time_point> deadline) {
  if (done()) return true;
  auto until = std::chrono::steady_clock::now() + spin;
  if (deadline && *deadline < until) until = *deadline;
  for (unsigned i = 1;; ++i) {
    if (done()) return true;
    cpu_relax();
    if (i % 256 == 0) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::yield();  // now and then, let another thread have this core
    }
  }
}

// How many answer waiters spin right now (see answer_spinners).
inline std::atomic<unsigned> answer_waiters_spinning{0};

// spin_until for a request waiting for its answer, when fewer than answer_spinners others
// spin already; else it goes to sleep at once.
template <typename Done>
bool spin_answer_wait(Done done, std::optional<std::chrono::steady_clock::time_point> deadline) {
  if (done()) return true;
  if (answer_waiters_spinning.fetch_add(1, std::memory_order_relaxed) >= answer_spinners) {
    answer_waiters_spinning.fetch_sub(1, std::memory_order_relaxed);
    return false;
  }
  const bool done_spinning = spin_until(done, answer_spin, deadline);
  answer_waiters_spinning.fetch_sub(1, std::memory_order_relaxed);
  return done_spinning;
}

}  // namespace corvane::bridge
