#include "platform/run_capture.hpp"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <optional>
#include <thread>

#include "common/mutex.hpp"
#include "common/text.hpp"
#include "platform/output_cap.hpp"
#include "platform/process.hpp"
#include "platform/win32/handles.hpp"

namespace corvane::platform {
namespace {

using Clock = std::chrono::steady_clock;

// How often to ask whether a program whose streams are closed has ended.
constexpr std::chrono::milliseconds kExitPollInterval{10};

// Where the system programs that discovery asks live, under the system folder; a name not
// listed here is looked for in the system folder itself.
struct SystemProgram {
  std::string_view name;  // lower case
  const wchar_t* folder;  // below the system folder
};
constexpr std::array<SystemProgram, 1> kProgramFolders = {{{"powershell.exe", L"WindowsPowerShell\\v1.0"}}};

// What the readers of a run tell the thread that waits for it.
struct Progress {
  Mutex lock{LockRank::innermost};
  std::condition_variable changed;
  int running CORVANE_GUARDED_BY(lock) = 2;  // readers still at work
  bool output_full CORVANE_GUARDED_BY(lock) = false;
};

// Reads one stream on a thread of its own (anonymous pipes cannot be waited on together) until
// it ends, fails, the program was killed, or it went past what is kept. `kept`: how many bytes
// are kept, more ending the reading; none: every byte is read and dropped.
class StreamReader {
 public:
  StreamReader(PipeEnd stream, std::optional<std::size_t> kept) : stream_(std::move(stream)), kept_(kept) {}
  StreamReader(const StreamReader&) = delete;
  StreamReader& operator=(const StreamReader&) = delete;
  ~StreamReader() {
    if (thread_.joinable()) thread_.join();
  }

  void start(Progress& progress) {
    thread_ = std::thread([this, &progress] {
      const bool full = read();
      stream_.close();
      const MutexLock guard(progress.lock);
      --progress.running;
      if (full) progress.output_full = true;
      progress.changed.notify_all();
    });
  }
  void join() { thread_.join(); }
  std::string take() { return std::move(bytes_); }

 private:
  // True when the stream went past what is kept.
  bool read() {
    std::array<char, 8192> buffer{};
    for (;;) {
      const auto got = stream_.read_some(buffer);
      if (!got || *got == 0) return false;
      if (kept_ && !keep_within(bytes_, std::string_view(buffer.data(), *got), *kept_)) return true;
    }
  }

  PipeEnd stream_;
  std::optional<std::size_t> kept_;
  std::string bytes_;  // written by the thread until it ends, read after join()
  std::thread thread_;
};

}  // namespace

std::optional<std::filesystem::path> find_system_program(std::string_view name) {
  if (name.empty() || name.find_first_of("\\/:") != std::string_view::npos) return std::nullopt;
  const std::string lower = ascii_lower(name);
  std::filesystem::path folder = win32::system_folder();
  for (const SystemProgram& program : kProgramFolders)
    if (program.name == lower) folder /= program.folder;
  const std::filesystem::path full = folder / win32::wide(name);
  const DWORD attributes = ::GetFileAttributesW(full.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
  return full;
}

std::expected<CapturedOutput, std::string> run_and_capture(std::string_view program,
                                                           const std::vector<std::string>& arguments,
                                                           std::chrono::milliseconds limit, std::size_t output_limit) {
  const auto executable = find_system_program(program);
  if (!executable) return std::unexpected(win32::error_text(ERROR_FILE_NOT_FOUND));
  auto spawned = ChildProcess::spawn(*executable, arguments);
  if (!spawned) return std::unexpected(spawned.error().message);
  ChildProcess& child = *spawned;
  const auto deadline = Clock::now() + limit;
  child.take_stdin().close();  // reads as empty at once

  Progress progress;
  CapturedOutput out;
  {
    StreamReader output(child.take_stdout(), output_limit);
    StreamReader errors(child.take_stderr(), std::nullopt);
    output.start(progress);
    errors.start(progress);
    bool streams_closed = false;
    bool full = false;
    {
      MutexLock guard(progress.lock);
      while (progress.running > 0 && !progress.output_full)
        if (!guard.wait_until(progress.changed, deadline)) break;
      streams_closed = progress.running == 0;
      full = progress.output_full;
    }
    // Both streams closed: the program has ended or is about to.
    const auto has_ended = [&child] {
      const auto status = child.try_wait();
      return !status || status->has_value();
    };
    bool ended = !full && streams_closed && has_ended();
    while (!full && streams_closed && !ended && Clock::now() < deadline) {
      std::this_thread::sleep_for(kExitPollInterval);
      ended = has_ended();
    }
    out.timed_out = !ended && !full;
    // Killing the job ends every holder of the pipes, so both readers reach their end. What
    // was in the pipe at the kill is still read, up to the output limit.
    if (!ended) (void)child.kill();  // one that ended meanwhile needs no kill
    output.join();
    errors.join();
    out.standard_output = output.take();
    const MutexLock guard(progress.lock);
    out.output_full = progress.output_full;
  }
  (void)child.wait();  // the exit status is not used
  return out;
}

}  // namespace corvane::platform
