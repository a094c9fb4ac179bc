#include "platform/process.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/child_registry.hpp"
#include "platform/posix/proc_scan.hpp"
#include "platform/posix/spawner_thread.hpp"
#include "platform/private_files.hpp"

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

// Signals whose "ignored" disposition would survive exec; the child gets the defaults back.
constexpr int kDefaultSignals[] = {SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM};

// Everything the forked child needs, prepared before the fork: after it only
// async-signal-safe calls may run.
struct ChildSetup {
  const char* executable;
  char* const* argv;
  char* const* envp;
  int standard[3];  // our pipe ends that become the child's 0, 1 and 2 (all above 2)
  int report;       // close-on-exec pipe end for errno when the exec fails
  pid_t parent;
};

[[noreturn]] void run_child(const ChildSetup& setup) {
  int error = 0;
  // Dies with the program, even when it crashes. The signal follows the thread that forked,
  // which is why every child is started from the one spawner thread that lives as long as
  // the program.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) error = errno;
  if (error == 0 && ::getppid() != setup.parent) ::_exit(127);  // the program ended meanwhile
  // A session of its own: a process group we can kill whole, and no controlling terminal.
  if (error == 0 && ::setsid() < 0) error = errno;
  sigset_t none;
  sigemptyset(&none);
  if (error == 0 && ::sigprocmask(SIG_SETMASK, &none, nullptr) != 0) error = errno;
  // The program keeps its own new files private; StudioMCP makes its files as the user would.
  give_child_the_started_file_mask();
  struct sigaction initial {};
  initial.sa_handler = SIG_DFL;
  for (const int sig : kDefaultSignals)
    if (error == 0 && ::sigaction(sig, &initial, nullptr) != 0) error = errno;
  // Our pipe ends are close-on-exec; dup2 gives the child its copies without that flag.
  for (int fd = 0; fd < 3 && error == 0; ++fd)
    if (::dup2(setup.standard[fd], fd) < 0) error = errno;
  if (error == 0) {
    ::execve(setup.executable, setup.argv, setup.envp);
    error = errno;
  }
  while (::write(setup.report, &error, sizeof error) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

// Forks and execs; the errno of a failed exec, or 0 with `pid` set.
int fork_and_exec(const ChildSetup& setup, pid_t& pid, PipeEnd& report_write, int report_read) {
  pid = ::fork();
  if (pid < 0) return errno;
  if (pid == 0) run_child(setup);
  report_write.close();  // only the child's copy is left: end of file once it has exec'd
  int error = 0;
  ssize_t got = 0;
  while ((got = ::read(report_read, &error, sizeof error)) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof error)) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
    return error;
  }
  return 0;  // end of file: the exec closed the report pipe
}

}  // namespace

void ignore_broken_pipe_signal() {
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

std::filesystem::path batch_interpreter() { return "/bin/sh"; }

std::expected<ChildProcess, SpawnError> ChildProcess::spawn(const std::filesystem::path& program,
                                                            const std::vector<std::string>& args) {
  ignore_broken_pipe_signal();
  // The system would run what comes before a NUL: no such program here.
  if (program.native().find('\0') != std::string::npos) return std::unexpected(spawn_error(ENOENT));
  for (const std::string& arg : args)
    if (arg.find('\0') != std::string::npos)
      return std::unexpected(SpawnError{SpawnError::Kind::other, system_text(EINVAL)});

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
  auto report = make_pipe();
  if (!report) return std::unexpected(SpawnError{SpawnError::Kind::other, report.error()});

  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  storage.push_back(program.native());
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(storage.size() + 1);
  for (auto& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // Our environment, with the entry that marks this child's descendants in place of any
  // such entry we were started with ourselves.
  static std::atomic<unsigned long> children_started{0};
  const std::string mark = std::string(posix::kDescendantMark) + std::to_string(::getpid()) + "." +
                           std::to_string(children_started.fetch_add(1) + 1);
  std::vector<char*> envp;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    if (std::string_view(*entry).substr(0, posix::kDescendantMark.size()) != posix::kDescendantMark)
      envp.push_back(*entry);
  envp.push_back(const_cast<char*>(mark.c_str()));
  envp.push_back(nullptr);

  ChildSetup setup{executable.c_str(),
                   argv.data(),
                   envp.data(),
                   {in->read.native_handle(), out->write.native_handle(), err->write.native_handle()},
                   report->write.native_handle(),
                   ::getpid()};
  pid_t pid = -1;
  int error = 0;
  posix::run_on_spawner_thread([&] { error = fork_and_exec(setup, pid, report->write, report->read.native_handle()); });
  if (error != 0) return std::unexpected(spawn_error(error));

  ChildProcess child;
  child.pid_ = pid;
  // Watched without being reaped; opened before anybody could reap the child.
  child.exit_handle_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u));
  for (const int fd : {in->read.native_handle(), out->read.native_handle(), err->read.native_handle()})
    if (auto inode = posix::pipe_inode(fd)) child.pipes_.push_back(*inode);
  child.mark_ = mark;
  posix::register_child(pid, child.pipes());
  child.stdin_ = std::move(in->write);
  child.stdout_ = std::move(out->read);
  child.stderr_ = std::move(err->read);
  return child;  // the child's ends close here, so end of file reaches us when it exits
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_),
      exit_handle_(std::exchange(other.exit_handle_, -1)),
      pipes_(std::move(other.pipes_)),
      mark_(std::move(other.mark_)),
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
    exit_handle_ = std::exchange(other.exit_handle_, -1);
    pipes_ = std::move(other.pipes_);
    mark_ = std::move(other.mark_);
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
    // Nobody is left to tell of a failure: the child is ended as far as it can be.
    (void)kill();
    (void)wait();
  }
  pid_ = -1;
  if (exit_handle_ >= 0) ::close(exit_handle_);
  exit_handle_ = -1;
  pipes_.clear();
  mark_.clear();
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
  // Wait for the end without reaping, then reap under the registry's lock: end_all_children
  // never signals a pid that is no longer ours.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    reaped_ = ExitStatus{};  // reaped by someone else: the pid is no longer ours either way
    posix::forget_child(pid_);
    return std::unexpected(system_text(error));
  }
  reaped_ = status_from_wait(posix::reap_child(pid_));
  return *reaped_;
}

std::expected<void, std::string> ChildProcess::kill() {
  if (pid_ <= 0) return std::unexpected(std::string("no child process"));
  std::expected<void, std::string> outcome;
  // Only while the child is not reaped: until then its pid, and so its group id, cannot
  // belong to anybody else.
  if (!reaped_ && ::kill(-pid_, SIGKILL) != 0) outcome = std::unexpected(system_text(errno));
  return outcome;
}

ExitWatch ChildProcess::take_exit_watch() { return ExitWatch(std::exchange(exit_handle_, -1)); }

ExitWatch::ExitWatch(ExitWatch&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

ExitWatch& ExitWatch::operator=(ExitWatch&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(handle_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

ExitWatch::~ExitWatch() {
  if (handle_ >= 0) ::close(handle_);
}

std::expected<void, std::string> ExitWatch::wait() {
  if (handle_ < 0) return std::unexpected(std::string("the child cannot be watched"));
  for (;;) {
    pollfd entry{handle_, POLLIN, 0};
    const int ready = ::poll(&entry, 1, -1);
    if (ready > 0) return {};
    if (ready < 0 && errno != EINTR) return std::unexpected(system_text(errno));
  }
}

}  // namespace corvane::platform
