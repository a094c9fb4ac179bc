#pragma once
// Child processes with their three standard handles on pipes.
//
// A child runs with no terminal, the inherited environment and working directory, default
// signal dispositions and an empty signal mask. It leads a process group of its own, and
// kill() ends the whole group: a launcher that started the real program as a grandchild
// cannot leave it running with our pipes open. One that left the group with setsid() is
// found by the pipes it holds (end_pipe_holders).
//
// A child dies with the program, also when the program crashes or is killed (here through
// the parent-death signal; every child is started from one thread that lives as long as the
// program, because that signal follows the starting thread).
//
// The child is reaped only by wait(). try_wait() looks without reaping, so the child's pid
// stays reserved (as a zombie at worst) and killing its group can never reach a stranger
// that got the pid again. After wait() has reaped it, kill() does nothing.
//
// On Windows the child runs without a console window, inherits only its three pipe ends, and
// is put in a job object of its own that kill() ends and that ends with the ChildProcess: a
// cmd.exe launcher cannot leave its StudioMCP behind. The child's process handle stays open
// until the ChildProcess goes, so its id is not reused meanwhile.
//
// Thread safety: none; a ChildProcess is used under its owner's lock.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/pipe.hpp"

namespace corvane::platform {

// Makes writes to a pipe without a reader fail with EPIPE instead of ending the program.
// Idempotent; spawn() calls it, and start-up may call it earlier.
void ignore_broken_pipe_signal();

struct SpawnError {
  // not_found: the program, or a folder on its path, does not exist (or a bare name was not
  // found on PATH). other: every other failure (permissions, bad format, no resources...).
  enum class Kind { not_found, other };
  Kind kind = Kind::other;
  std::string message;  // the system's text, e.g. "No such file or directory"
};

struct ExitStatus {
  std::optional<int> code;    // exit code when the child exited by itself
  std::optional<int> signal;  // signal number when a signal ended it
};

// Which pipes a child was started with, to find the processes that still hold them.
struct ChildPipes {
  std::vector<unsigned long> ids;
  // The environment entry ("NAME=value") that the child, and so every descendant that keeps
  // its environment, was started with: finds a descendant that left with setsid() and closed
  // the pipes as well. Empty on Windows, where the job holds every descendant.
  std::string mark;
};

// SIGKILL to every other process that holds one of `pipes`: a descendant that left the
// child's process group and session would otherwise live on, and keep them open, after the
// child is gone. Reads the system's process table; takes no lock of the child's owner, so
// call it after letting go of yours. On Windows nothing can leave the child's job, so the
// job's end is the pipe holders' end and this does nothing (pipes are not listed there).
void end_pipe_holders(const ChildPipes& pipes);

// Waits for one child to end, without reaping it (see try_wait). Owned by whoever waits.
class ExitWatch {
 public:
  ExitWatch() = default;
  explicit ExitWatch(NativeHandle handle) noexcept : handle_(handle) {}
  ExitWatch(ExitWatch&& other) noexcept;
  ExitWatch& operator=(ExitWatch&& other) noexcept;
  ExitWatch(const ExitWatch&) = delete;
  ExitWatch& operator=(const ExitWatch&) = delete;
  ~ExitWatch();

  bool is_valid() const noexcept { return handle_ != kNoHandle; }

  // Blocks until the child has ended (at once when it already has, reaped or not). Fails
  // when the system cannot watch the child.
  [[nodiscard]] std::expected<void, std::string> wait();

 private:
  NativeHandle handle_ = kNoHandle;  // a pidfd here, a process handle on Windows
};

class ChildProcess {
 public:
  // Starts `program` with `args` (argv[0] is the program as given). A program without a
  // slash is looked up in the folders of PATH, first executable file wins. A program holding a
  // NUL is not found; an argument holding one fails the start. On Windows the arguments are
  // quoted by the usual command-line convention, and a batch file is refused (see
  // spawn_command_line).
  [[nodiscard]] static std::expected<ChildProcess, SpawnError> spawn(const std::filesystem::path& program,
                                                                     const std::vector<std::string>& args = {});

#ifdef _WIN32
  // Starts `program` (an absolute path) with `command_line` as its whole command line, as
  // given: for cmd.exe, which parses its own.
  [[nodiscard]] static std::expected<ChildProcess, SpawnError> spawn_command_line(const std::filesystem::path& program,
                                                                                  const std::string& command_line);
#endif

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A child not yet reaped is killed (with its group) and waited for.
  ~ChildProcess();

  // Our ends of the child's standard input, output and error. Each can be taken once; an
  // end not taken closes with the ChildProcess.
  PipeEnd take_stdin() { return std::move(stdin_); }
  PipeEnd take_stdout() { return std::move(stdout_); }
  PipeEnd take_stderr() { return std::move(stderr_); }

  int pid() const noexcept { return pid_; }

  // A watch on the child's end, usable from another thread without this object. Can be taken
  // once; invalid when the system cannot watch children.
  ExitWatch take_exit_watch();

  // Without waiting: nullopt while the child runs, its status once it has ended.
  [[nodiscard]] std::expected<std::optional<ExitStatus>, std::string> try_wait();

  // Blocks until the child has ended and reaps it. Again after that: the same status.
  [[nodiscard]] std::expected<ExitStatus, std::string> wait();

  // SIGKILL to the child's process group (Windows: ends its job). Nothing (success) once the
  // child was reaped.
  [[nodiscard]] std::expected<void, std::string> kill();

  // The identities of the child's three pipes, fixed at the start.
  ChildPipes pipes() const { return {pipes_, mark_}; }

 private:
  ChildProcess() = default;
  void release() noexcept;

  int pid_ = -1;
#ifdef _WIN32
  NativeHandle process_ = kNoHandle;
  NativeHandle job_ = kNoHandle;
#endif
  NativeHandle exit_handle_ = kNoHandle;  // until taken by take_exit_watch
  std::vector<unsigned long> pipes_;      // the three pipes' identities, to find who holds them
  std::string mark_;                      // the environment entry its descendants carry
  std::optional<ExitStatus> reaped_;
  PipeEnd stdin_;
  PipeEnd stdout_;
  PipeEnd stderr_;
};

// Kills every child started here that is not yet reaped, with its process group and every
// process holding one of its pipes. For a program about to end: it takes none of the locks
// of the children's owners.
void end_all_children();

// The first executable regular file named `name` in the folders of PATH (an empty entry
// meaning the working directory), or nullopt. On Windows a name without an extension is
// also looked for with ".exe".
std::optional<std::filesystem::path> find_on_path(const std::string& name);

// The system's interpreter of batch launchers (.bat, .cmd), by absolute path: /bin/sh here,
// which runs the launcher as a script given as its one argument; cmd.exe in the system folder
// on Windows, given the whole command line of bridge/launch_command.hpp.
std::filesystem::path batch_interpreter();

}  // namespace corvane::platform
