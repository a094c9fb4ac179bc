#pragma once
// A bounded busy wait, used before sleeping on a condition variable.
#include <chrono>
#include <optional>
#include <thread>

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
    if (i % 64 == 0) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::yield();  // let another thread have this core if it needs it
    }
  }
}

}  // namespace corvane::bridge
