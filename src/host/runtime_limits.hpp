#pragma once
// Sizes and timings of the command runtime, in one place so tests can shrink them.
#include <chrono>
#include <cstddef>

namespace corvane::host {

struct RuntimeLimits {
  // The blocking pool grows on demand up to this many threads: every relay in flight holds
  // one for as long as StudioMCP takes to answer (up to 1,800 s), so a small pool would
  // leave a listing queued behind them.
  std::size_t max_blocking_threads = 512;
  // An idle blocking thread ends after this long without work.
  std::chrono::milliseconds blocking_keep_alive{10'000};
};

}  // namespace corvane::host
