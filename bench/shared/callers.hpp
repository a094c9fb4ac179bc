#pragma once
// Concurrent callers for the benchmarks. In the program a request comes from a thread that is
// already running (the blocking pool), so the callers start, and are all running, before the
// clock starts; the time runs until the last of them has made its last call, and what it took
// to start and join them counts on neither side.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace corvane::bench {

// Runs `call(caller, i)` for i in [0, calls_each) on each of `callers` threads; seconds taken.
template <typename Call>
double run_callers(int callers, int calls_each, Call call) {
  using clock = std::chrono::steady_clock;
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<clock::time_point> finished(static_cast<std::size_t>(callers));
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(callers));
  for (int c = 0; c < callers; ++c) {
    threads.emplace_back([&, c] {
      ready.fetch_add(1);
      while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
      for (int i = 0; i < calls_each; ++i) call(c, i);
      finished[static_cast<std::size_t>(c)] = clock::now();
    });
  }
  while (ready.load() < callers) std::this_thread::yield();
  const auto start = clock::now();
  go.store(true, std::memory_order_release);
  for (std::thread& thread : threads) thread.join();
  return std::chrono::duration<double>(*std::max_element(finished.begin(), finished.end()) - start).count();
}

}  // namespace corvane::bench
