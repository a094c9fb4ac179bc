#pragma once
// A bounded busy wait, used before sleeping on a condition variable.
#include <chrono>
#include <optional>
#include <thread>

namespace corvane::bridge {

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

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

}  // namespace corvane::bridge
