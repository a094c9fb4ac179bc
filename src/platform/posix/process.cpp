#include "platform/process.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace corvane::platform {
namespace {

std::string system_text(int error) { return std::strerror(error); }

SpawnError spawn_error(int error) {
  const bool missing = error == ENOENT || error == ENOTDIR;
  return {missing ? SpawnError::Kind::not_found : SpawnError::Kind::other, system_text(error)};
}

ExitStatus status_from_wait(int status) {
  ExitStatus result;
  if (WIFEXITED(status)) result.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

// Owns posix_spawn's attribute and file-action objects.
struct SpawnSetup {
  posix_spawnattr_t attr{};
  posix_spawn_file_actions_t actions{};
  bool attr_ready = false;
  bool actions_ready = false;
  SpawnSetup() = default;
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    if (actions_ready) posix_spawn_file_actions_destroy(&actions);
    if (attr_ready) posix_spawnattr_destroy(&attr);
  }
};

int prepare(SpawnSetup& setup, int child_stdin, int child_stdout, int child_stderr) {
  if (int e = posix_spawnattr_init(&setup.attr)) return e;
  setup.attr_ready = true;
  if (int e = posix_spawn_file_actions_init(&setup.actions)) return e;
  setup.actions_ready = true;

  // A session of its own: a process group we can kill whole, and no controlling terminal.
  short flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (int e = posix_spawnattr_setflags(&setup.attr, flags)) return e;
  sigset_t none;
  sigemptyset(&none);
  if (int e = posix_spawnattr_setsigmask(&setup.attr, &none)) return e;
  // Ignored signals survive exec; the child gets the defaults back.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM}) {
    sigaddset(&defaults, sig);
  }
  if (int e = posix_spawnattr_setsigdefault(&setup.attr, &defaults)) return e;

  // Our pipe ends are close-on-exec; dup2 gives the child its copies without that flag.
  if (int e = posix_spawn_file_actions_adddup2(&setup.actions, child_stdin, 0)) return e;
  if (int e = posix_spawn_file_actions_adddup2(&setup.actions, child_stdout, 1)) return e;
  if (int e = posix_spawn_file_actions_adddup2(&setup.actions, child_stderr, 2)) return e;
  return 0;
}

}  // namespace

void ignore_broken_pipe_signal() {
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

std::optional<std::filesystem::path> find_on_path(const std::string& name) {
  const char* path_env = std::getenv("PATH");
  const std::string_view folders = path_env ? path_env : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = folders.find(':', start);
    const std::string_view folder =
        folders.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const std::filesystem::path candidate =
        folder.empty() ? std::filesystem::path(name) : std::filesystem::path(folder) / name;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (end == std::string_view::npos) return std::nullopt;
    start = end + 1;
  }
}

std::filesystem::path batch_interpreter() { return "/bin/sh"; }

std::expected<ChildProcess, SpawnError> ChildProcess::spawn(const std::filesystem::path& program,
                                                            const std::vector<std::string>& args) {
  ignore_broken_pipe_signal();

  std::filesystem::path executable = program;
  if (program.native().find('/') == std::string::npos) {
    auto found = find_on_path(program.native());
    if (!found) return std::unexpected(spawn_error(ENOENT));
    executable = std::move(*found);
  }

  auto in = make_pipe();
  if (!in) return std::unexpected(SpawnError{SpawnError::Kind::other, in.error()});
  auto out = make_pipe();
  if (!out) return std::unexpected(SpawnError{SpawnError::Kind::other, out.error()});
  auto err = make_pipe();
  if (!err) return std::unexpected(SpawnError{SpawnError::Kind::other, err.error()});

  SpawnSetup setup;
  if (int e = prepare(setup, in->read.native_handle(), out->write.native_handle(),
                      err->write.native_handle())) {
    return std::unexpected(SpawnError{SpawnError::Kind::other, system_text(e)});
  }

  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  storage.push_back(program.native());
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(storage.size() + 1);
  for (auto& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  // glibc's posix_spawn reports a failed exec as its result, so "not found" arrives here.
  if (int e = posix_spawn(&pid, executable.c_str(), &setup.actions, &setup.attr, argv.data(),
                          environ)) {
    return std::unexpected(spawn_error(e));
  }

  ChildProcess child;
  child.pid_ = pid;
  child.stdin_ = std::move(in->write);
  child.stdout_ = std::move(out->read);
  child.stderr_ = std::move(err->read);
  return child;  // the child's ends close here, so end of file reaches us when it exits
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_),
      reaped_(std::move(other.reaped_)),
      stdin_(std::move(other.stdin_)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)) {
  other.pid_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = other.pid_;
    reaped_ = std::move(other.reaped_);
    stdin_ = std::move(other.stdin_);
    stdout_ = std::move(other.stdout_);
    stderr_ = std::move(other.stderr_);
    other.pid_ = -1;
  }
  return *this;
}

ChildProcess::~ChildProcess() { release(); }

void ChildProcess::release() noexcept {
  if (pid_ > 0 && !reaped_) {
    (void)kill();
    (void)wait();
  }
  pid_ = -1;
  reaped_.reset();
  stdin_.close();
  stdout_.close();
  stderr_.close();
}

std::expected<std::optional<ExitStatus>, std::string> ChildProcess::try_wait() {
  if (reaped_) return reaped_;
  if (pid_ <= 0) return std::unexpected(std::string("no child process"));
  siginfo_t info{};
  for (;;) {
    // WNOWAIT leaves the child a zombie: its pid stays ours until wait().
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0) break;
    if (errno != EINTR) return std::unexpected(system_text(errno));
  }
  if (info.si_pid == 0) return std::optional<ExitStatus>{};
  ExitStatus status;
  if (info.si_code == CLD_EXITED) {
    status.code = info.si_status;
  } else {
    status.signal = info.si_status;
  }
  return status;
}

std::expected<ExitStatus, std::string> ChildProcess::wait() {
  if (reaped_) return *reaped_;
  if (pid_ <= 0) return std::unexpected(std::string("no child process"));
  int status = 0;
  for (;;) {
    if (::waitpid(pid_, &status, 0) == pid_) break;
    if (errno == EINTR) continue;
    const int error = errno;
    // Reaped by someone else: the pid is no longer ours either way.
    reaped_ = ExitStatus{};
    return std::unexpected(system_text(error));
  }
  reaped_ = status_from_wait(status);
  return *reaped_;
}

std::expected<void, std::string> ChildProcess::kill() {
  if (reaped_) return {};
  if (pid_ <= 0) return std::unexpected(std::string("no child process"));
  if (::kill(-pid_, SIGKILL) != 0) return std::unexpected(system_text(errno));
  return {};
}

}  // namespace corvane::platform
