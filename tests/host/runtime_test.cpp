// The command runtime: a growing blocking pool that lets idle threads go, and the task
// failure texts.
#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <stdexcept>
#include <thread>

#include "host/runtime.hpp"
#include "host_test_support.hpp"

namespace corvane::host {
namespace {

using namespace std::chrono_literals;
using testing::Gate;

using Outcome = std::expected<int, TaskFailure>;

template <class Step>
std::future<Outcome> spawn(Runtime& runtime, Step step) {
  auto promise = std::make_shared<std::promise<Outcome>>();
  auto future = promise->get_future();
  runtime.spawn_blocking(std::move(step), [promise](Outcome outcome) { promise->set_value(std::move(outcome)); });
  return future;
}

bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(Runtime, BlockingPoolGrowsForStepsThatWaitTogether) {
  Runtime runtime;
  constexpr int kSteps = 40;
  Gate gate;
  std::latch all_running(kSteps);
  std::vector<std::future<Outcome>> outcomes;
  for (int i = 0; i < kSteps; ++i) {
    outcomes.push_back(spawn(runtime, [&, i] {
      all_running.count_down();
      gate.wait();
      return i;
    }));
  }
  all_running.wait();  // every step holds a thread of its own at the same time
  EXPECT_GE(runtime.blocking_thread_count(), static_cast<std::size_t>(kSteps));
  gate.open();
  for (int i = 0; i < kSteps; ++i) EXPECT_EQ(*outcomes[static_cast<std::size_t>(i)].get(), i);
}

TEST(Runtime, IdleBlockingThreadsGoAndTheRuntimeStillServes) {
  Runtime runtime({.max_blocking_threads = 64, .blocking_keep_alive = 20ms});
  for (int round = 0; round < 2; ++round) {
    std::vector<std::future<Outcome>> outcomes;
    for (int i = 0; i < 8; ++i) outcomes.push_back(spawn(runtime, [i] { return i; }));
    for (auto& outcome : outcomes) EXPECT_TRUE(outcome.get());
    EXPECT_TRUE(eventually([&] { return runtime.blocking_thread_count() == 0; })) << "round " << round;
  }
}

TEST(Runtime, AStepThatThrowsGivesTheTaskFailureText) {
  Runtime runtime;
  const auto thrown = spawn(runtime, []() -> int { throw std::logic_error("broken invariant"); }).get();
  ASSERT_FALSE(thrown);
  EXPECT_TRUE(thrown.error().text.starts_with("task ")) << thrown.error().text;
  EXPECT_TRUE(thrown.error().text.ends_with(" panicked with message \"broken invariant\"")) << thrown.error().text;

  const auto odd = spawn(runtime, []() -> int { throw 42; }).get();
  ASSERT_FALSE(odd);
  EXPECT_TRUE(odd.error().text.ends_with(" panicked")) << odd.error().text;
  EXPECT_NE(odd.error().text, thrown.error().text);  // each task has its own number

  EXPECT_EQ(*spawn(runtime, [] { return 7; }).get(), 7);  // the pool survives
}

TEST(Runtime, ShutdownCancelsStepsThatHaveNotStarted) {
  auto runtime = std::make_unique<Runtime>(RuntimeLimits{.max_blocking_threads = 1});
  Gate gate;
  std::promise<void> started;
  auto running = spawn(*runtime, [&] {
    started.set_value();
    gate.wait();
    return 1;
  });
  started.get_future().wait();
  auto queued = spawn(*runtime, [] { return 2; });  // no thread left for it
  std::jthread shutdown([&] { runtime.reset(); });
  const auto cancelled = queued.get();  // answered while the running step still waits
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(cancelled.error().text.ends_with(" was cancelled")) << cancelled.error().text;
  gate.open();
  EXPECT_EQ(*running.get(), 1);  // a running step is waited for and answered
}

TEST(Runtime, AStepIsAnsweredOnTheThreadThatRanIt) {
  Runtime runtime;
  std::promise<std::thread::id> ran_on;
  std::promise<std::thread::id> answered_on;
  runtime.spawn_blocking(
      [&] {
        ran_on.set_value(std::this_thread::get_id());
        return 1;
      },
      [&](Outcome) { answered_on.set_value(std::this_thread::get_id()); });
  const auto step_thread = ran_on.get_future().get();
  EXPECT_EQ(answered_on.get_future().get(), step_thread);
  EXPECT_NE(step_thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace corvane::host
