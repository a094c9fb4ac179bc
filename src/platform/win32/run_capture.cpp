#include "platform/run_capture.hpp"

#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/text.hpp"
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

// Reads one stream to its end on a thread of its own: anonymous pipes cannot be waited on
// together. Done when the stream ends, fails, or the program was killed.
class StreamReader {
 public:
  StreamReader(PipeEnd stream, bool keep) : stream_(std::move(stream)), keep_(keep) {}
  StreamReader(const StreamReader&) = delete;
  StreamReader& operator=(const StreamReader&) = delete;
  ~StreamReader() {
    if (thread_.joinable()) thread_.join();
  }

  void start(std::mutex& lock, std::condition_variable& changed, int& running) {
    thread_ = std::thread([this, &lock, &changed, &running] {
      std::array<char, 8192> buffer{};
      for (;;) {
        const auto got = stream_.read_some(buffer);
        if (!got || *got == 0) break;
        if (keep_) bytes_.append(buffer.data(), *got);
      }
      stream_.close();
      const std::lock_guard guard(lock);
      --running;
      changed.notify_all();
    });
  }
  void join() { thread_.join(); }
  std::string take() { return std::move(bytes_); }

 private:
  PipeEnd stream_;
  bool keep_;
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
                                                           std::chrono::milliseconds limit) {
  const auto executable = find_system_program(program);
  if (!executable) return std::unexpected(win32::error_text(ERROR_FILE_NOT_FOUND));
  auto spawned = ChildProcess::spawn(*executable, arguments);
  if (!spawned) return std::unexpected(spawned.error().message);
  ChildProcess& child = *spawned;
  const auto deadline = Clock::now() + limit;
  child.take_stdin().close();  // reads as empty at once

  std::mutex lock;  // guards `running`
  std::condition_variable changed;
  int running = 2;
  CapturedOutput out;
  {
    StreamReader output(child.take_stdout(), true);
    StreamReader errors(child.take_stderr(), false);
    output.start(lock, changed, running);
    errors.start(lock, changed, running);
    bool streams_closed = false;
    {
      std::unique_lock guard(lock);
      streams_closed = changed.wait_until(guard, deadline, [&running] { return running == 0; });
    }
    // Both streams closed: the program has ended or is about to.
    const auto has_ended = [&child] {
      const auto status = child.try_wait();
      return !status || status->has_value();
    };
    bool ended = streams_closed && has_ended();
    while (streams_closed && !ended && Clock::now() < deadline) {
      std::this_thread::sleep_for(kExitPollInterval);
      ended = has_ended();
    }
    out.timed_out = !ended;
    // Killing the job ends every holder of the pipes, so both readers reach their end.
    if (out.timed_out) (void)child.kill();
    output.join();
    errors.join();
    out.standard_output = output.take();
  }
  (void)child.wait();
  return out;
}

}  // namespace corvane::platform
