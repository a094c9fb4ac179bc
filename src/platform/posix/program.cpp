#include "platform/program.hpp"

#include <pthread.h>
#include <spawn.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <exception>

extern char** environ;

namespace corvane::platform {

std::optional<std::filesystem::path> own_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || path.empty()) return std::nullopt;
  return path;
}

std::expected<void, std::string> start_detached(const std::filesystem::path& program,
                                                const std::vector<std::string>& args) {
  posix_spawnattr_t attr;
  if (int e = posix_spawnattr_init(&attr)) return std::unexpected(std::string(std::strerror(e)));
  // Ignored signals survive exec (this program ignores SIGPIPE): the new one gets the defaults.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGHUP, SIGINT, SIGTERM, SIGCHLD}) sigaddset(&defaults, sig);
  int e = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (e == 0) e = posix_spawnattr_setsigmask(&attr, &none);
  if (e == 0) e = posix_spawnattr_setsigdefault(&attr, &defaults);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // Not waited for: the caller ends next, and the new process then belongs to the system.
  if (e == 0) e = posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (e != 0) return std::unexpected(std::string(std::strerror(e)));
  return {};
}

std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& job) {
  struct Work {
    const std::function<void()>* job;
    std::exception_ptr failure;
  } work{&job, nullptr};
  pthread_attr_t attr;
  if (int e = pthread_attr_init(&attr)) return std::unexpected(std::string(std::strerror(e)));
  int failed = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  if (failed == 0) {
    failed = pthread_create(
        &thread, &attr,
        +[](void* data) -> void* {
          auto* w = static_cast<Work*>(data);
          try {
            (*w->job)();
          } catch (...) {
            w->failure = std::current_exception();
          }
          return nullptr;
        },
        &work);
  }
  pthread_attr_destroy(&attr);
  if (failed != 0) return std::unexpected(std::string(std::strerror(failed)));
  pthread_join(thread, nullptr);
  if (work.failure) std::rethrow_exception(work.failure);
  return {};
}

}  // namespace corvane::platform
