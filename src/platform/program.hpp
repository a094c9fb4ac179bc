#pragma once
// The running program itself: where its file is, starting it anew, and a thread with a stack
// of a chosen size for work that needs more than the system's default.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::platform {

// The file this process runs, as the system knows it; nullopt when it cannot say.
std::optional<std::filesystem::path> own_executable();

// Starts `program` with `args` (argv[0] first) as a process of its own that outlives this one:
// no pipes, the inherited environment and working directory, default signal handling. An
// error names what failed.
[[nodiscard]] std::expected<void, std::string> start_detached(const std::filesystem::path& program,
                                                              const std::vector<std::string>& args);

// Runs `job` on a new thread with a stack of `stack_bytes` and waits for it to end; what the
// job throws is thrown here. The error is the system's text when the thread could not be made.
[[nodiscard]] std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes,
                                                                        const std::function<void()>& job);

}  // namespace corvane::platform
