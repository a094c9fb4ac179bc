#include "platform/run_capture.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>

#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "common/text.hpp"
#include "platform/output_cap.hpp"
#include "platform/posix/file_io.hpp"
#include "platform/process.hpp"

namespace corvane::platform {
namespace {

using Clock = std::chrono::steady_clock;

bool is_executable_file(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A descriptor that becomes readable when the process ends (Linux pidfd); none without one.
posix::Descriptor open_exit_signal(int pid) {
  return posix::Descriptor(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0u)));
}

// Without a pidfd, how often to ask whether a program whose streams are closed has ended.
constexpr std::chrono::milliseconds kExitPollInterval{10};

// More than a pipe holds (64 KiB unless enlarged): what is read after a program was killed.
constexpr std::size_t kLeftInPipe = 1024 * 1024;

int poll_timeout(Clock::time_point deadline, bool cap) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  if (left < std::chrono::milliseconds::zero()) left = std::chrono::milliseconds::zero();
  if (cap && left > kExitPollInterval) left = kExitPollInterval;
  return static_cast<int>(left.count());
}

}  // namespace

std::optional<std::filesystem::path> find_system_program(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> names{name};
  if (name.size() > 4 && ascii_lower(name.substr(name.size() - 4)) == ".exe")
    names.push_back(name.substr(0, name.size() - 4));
  const char* path_variable = std::getenv("PATH");
  std::string_view folders = path_variable != nullptr ? path_variable : "";
  while (true) {
    const auto colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    if (!folder.empty() && folder.front() == '/') {
      for (const std::string_view candidate : names) {
        std::filesystem::path full = std::filesystem::path(folder) / candidate;
        if (is_executable_file(full)) return full;
      }
    }
    if (colon == std::string_view::npos) break;
    folders.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

std::expected<CapturedOutput, std::string> run_and_capture(std::string_view program,
                                                           const std::vector<std::string>& arguments,
                                                           std::chrono::milliseconds limit, std::size_t output_limit) {
  const auto executable = find_system_program(program);
  if (!executable) return std::unexpected(std::string("No such file or directory"));
  auto spawned = ChildProcess::spawn(*executable, arguments);
  if (!spawned) return std::unexpected(spawned.error().message);
  ChildProcess& child = *spawned;
  const auto deadline = Clock::now() + limit;

  child.take_stdin().close();  // reads as empty at once
  std::array<PipeEnd, 2> streams{child.take_stdout(), child.take_stderr()};
  const posix::Descriptor exit_signal = open_exit_signal(child.pid());

  CapturedOutput out;
  bool ended = false;
  std::array<char, 8192> buffer{};
  while (!out.output_full) {
    if (!ended && exit_signal.get() < 0) {
      const auto status = child.try_wait();
      ended = !status || status->has_value();
    }
    const bool streams_open = streams[0].is_open() || streams[1].is_open();
    if (!streams_open && ended) break;

    std::array<pollfd, 3> watched{};
    nfds_t count = 0;
    for (const PipeEnd& stream : streams)
      if (stream.is_open()) watched[count++] = {stream.native_handle(), POLLIN, 0};
    if (!ended && exit_signal.get() >= 0) watched[count++] = {exit_signal.get(), POLLIN, 0};

    const int timeout = poll_timeout(deadline, !ended && exit_signal.get() < 0);
    const int ready = ::poll(watched.data(), count, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      out.timed_out = true;  // cannot watch the program any more: end it like a hung one
      break;
    }
    if (ready == 0 && Clock::now() >= deadline) {
      out.timed_out = true;
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (watched[i].revents == 0) continue;
      if (watched[i].fd == exit_signal.get()) {
        ended = true;
        continue;
      }
      PipeEnd& stream = watched[i].fd == streams[0].native_handle() ? streams[0] : streams[1];
      const auto got = stream.read_some(buffer);
      if (!got || *got == 0) {
        stream.close();
      } else if (&stream == &streams[0] &&
                 !keep_within(out.standard_output, std::string_view(buffer.data(), *got), output_limit)) {
        out.output_full = true;  // the rest is neither read nor waited for
        break;
      }
    }
  }
  // The exit status is not used: each wait only reaps the child.
  if (!out.timed_out && !out.output_full) {
    (void)child.wait();
    return out;
  }
  (void)child.kill();  // one that has ended already needs no kill
  (void)child.wait();
  // What it wrote before it was ended at the time limit is still in the pipe: no more than the
  // pipe holds. A holder that escaped the kill is neither waited for nor read on and on.
  for (std::size_t drained = 0; out.timed_out && !out.output_full && streams[0].is_open() && drained < kLeftInPipe;) {
    pollfd watched{streams[0].native_handle(), POLLIN, 0};
    const int ready = ::poll(&watched, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const auto got = streams[0].read_some(buffer);
    if (!got || *got == 0) break;
    out.output_full = !keep_within(out.standard_output, std::string_view(buffer.data(), *got), output_limit);
    drained += *got;
  }
  return out;
}

}  // namespace corvane::platform
