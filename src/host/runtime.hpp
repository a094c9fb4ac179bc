#pragma once
// The command runtime: a few worker threads for the command tasks and a blocking pool for
// the steps that wait (process starts, discovery, StudioMCP answers, the registry).
#include <atomic>
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "host/runtime_limits.hpp"
#include "host/thread_pool.hpp"

namespace corvane::host {

// Why a blocking step gave no outcome: it threw, or the runtime cancelled it.
struct TaskFailure {
  std::string text;  // names the task's number and what happened to it
};

std::string task_panicked_text(std::uint64_t task, const std::string* message);
std::string task_cancelled_text(std::uint64_t task);

class Runtime {
 public:
  explicit Runtime(RuntimeLimits limits = {});
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  // Cancels blocking steps that have not started, waits for those that run, then runs the
  // worker tasks still queued.
  ~Runtime();

  // Runs `task` on a worker thread.
  void spawn(std::move_only_function<void()> task);

  // Runs `step` on the blocking pool, then `done` with its outcome on a worker thread, so the
  // task that waits for the step holds no worker meanwhile.
  template <class Step, class Done>
  void spawn_blocking(Step step, Done done);

  std::size_t blocking_thread_count() const { return blocking_.thread_count(); }

 private:
  template <class T, class Step, class Done>
  class BlockingJob;

  RuntimeLimits limits_;
  std::atomic<std::uint64_t> next_task_{0};
  // Destroyed in reverse order: the blocking pool first, so that the steps still running can
  // hand their outcomes to the workers.
  ThreadPool workers_;
  ThreadPool blocking_;
};

template <class T, class Step, class Done>
class Runtime::BlockingJob final : public PoolJob {
 public:
  BlockingJob(Runtime& runtime, std::uint64_t id, Step step, Done done)
      : runtime_(runtime), id_(id), step_(std::move(step)), done_(std::move(done)) {}

  void run() override {
    std::expected<T, TaskFailure> outcome = std::unexpected(TaskFailure{});
    try {
      outcome = step_();
    } catch (const std::exception& error) {
      const std::string message = error.what();
      outcome = std::unexpected(TaskFailure{task_panicked_text(id_, &message)});
    } catch (...) {
      outcome = std::unexpected(TaskFailure{task_panicked_text(id_, nullptr)});
    }
    runtime_.spawn([done = std::move(done_), outcome = std::move(outcome)]() mutable { done(std::move(outcome)); });
  }

  void cancel() override {
    done_(std::expected<T, TaskFailure>(std::unexpect, TaskFailure{task_cancelled_text(id_)}));
  }

 private:
  Runtime& runtime_;
  std::uint64_t id_;
  Step step_;
  Done done_;
};

template <class Step, class Done>
void Runtime::spawn_blocking(Step step, Done done) {
  using T = std::invoke_result_t<Step&>;
  const auto id = ++next_task_;
  blocking_.submit(std::make_unique<BlockingJob<T, Step, Done>>(*this, id, std::move(step), std::move(done)));
}

}  // namespace corvane::host
