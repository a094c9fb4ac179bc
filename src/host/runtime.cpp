#include "host/runtime.hpp"

#include <chrono>

namespace corvane::host {
namespace {

// Worker threads stay for the life of the runtime in practice.
constexpr std::chrono::hours kWorkerKeepAlive{24};

class TaskJob final : public PoolJob {
 public:
  explicit TaskJob(std::move_only_function<void()> task) : task_(std::move(task)) {}
  void run() override { task_(); }
  void cancel() override {}  // dropping the task drops its responder, which rejects

 private:
  std::move_only_function<void()> task_;
};

}  // namespace

std::string task_panicked_text(std::uint64_t task, const std::string* message) {
  std::string text = "task " + std::to_string(task) + " panicked";
  if (message != nullptr) text += " with message \"" + *message + "\"";
  return text;
}

std::string task_cancelled_text(std::uint64_t task) { return "task " + std::to_string(task) + " was cancelled"; }

Runtime::Runtime(RuntimeLimits limits)
    : limits_(limits),
      workers_(limits.worker_threads, kWorkerKeepAlive, ThreadPool::AtShutdown::drain),
      blocking_(limits.max_blocking_threads, limits.blocking_keep_alive, ThreadPool::AtShutdown::cancel) {}

Runtime::~Runtime() = default;

void Runtime::spawn(std::move_only_function<void()> task) { workers_.submit(std::make_unique<TaskJob>(std::move(task))); }

}  // namespace corvane::host
