#include "host/runtime.hpp"

namespace corvane::host {

std::string task_panicked_text(std::uint64_t task, const std::string* message) {
  std::string text = "task " + std::to_string(task) + " panicked";
  if (message != nullptr) text += " with message \"" + *message + "\"";
  return text;
}

std::string task_cancelled_text(std::uint64_t task) { return "task " + std::to_string(task) + " was cancelled"; }

Runtime::Runtime(RuntimeLimits limits) : blocking_(limits.max_blocking_threads, limits.blocking_keep_alive) {}

Runtime::~Runtime() = default;

}  // namespace corvane::host
