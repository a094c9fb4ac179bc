#pragma once
// The command runtime: the blocking pool on which the commands' steps that wait run (process
// starts, discovery, StudioMCP answers, the registry), each answered from the thread that ran it.
#include <atomic>
#include <cstdint>
#include <exception>
#include <expected>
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
  // Cancels blocking steps that have not started and waits for those that run.
  ~Runtime();

  // Runs `step` on the blocking pool and then, on the same thread, `done` with its outcome (or
  // with the task-failure text when it threw). A step still queued when the runtime ends is
  // not run: `done` gets the cancellation text instead.
  template <class Step, class Done>
  void spawn_blocking(Step step, Done done);

  std::size_t blocking_thread_count() const { return blocking_.thread_count(); }

 private:
  template <class T, class Step, class Done>
  class BlockingJob;

  std::atomic<std::uint64_t> next_task_{0};
  ThreadPool blocking_;
};

template <class T, class Step, class Done>
class Runtime::BlockingJob final : public PoolJob {
 public:
  BlockingJob(std::uint64_t id, Step step, Done done) : id_(id), step_(std::move(step)), done_(std::move(done)) {}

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
    done_(std::move(outcome));
  }

  void cancel() override { done_(std::expected<T, TaskFailure>(std::unexpect, TaskFailure{task_cancelled_text(id_)})); }

 private:
  std::uint64_t id_;
  Step step_;
  Done done_;
};

template <class Step, class Done>
void Runtime::spawn_blocking(Step step, Done done) {
  using T = std::invoke_result_t<Step&>;
  const auto id = ++next_task_;
  blocking_.submit(std::make_unique<BlockingJob<T, Step, Done>>(id, std::move(step), std::move(done)));
}

}  // namespace corvane::host
