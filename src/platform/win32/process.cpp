#include "platform/process.hpp"

#include <set>
#include <vector>

#include "common/mutex.hpp"
#include "common/text.hpp"
#include "platform/files.hpp"
#include "platform/win32/handles.hpp"

namespace corvane::platform {
namespace {

SpawnError spawn_error(DWORD error) {
  return {win32::names_no_file(error) ? SpawnError::Kind::not_found : SpawnError::Kind::other,
          win32::error_text(error)};
}

SpawnError other_error(std::string message) { return {SpawnError::Kind::other, std::move(message)}; }

bool has_separator(const std::wstring& text) { return text.find_first_of(L"\\/") != std::wstring::npos; }

bool is_plain_file(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// An inheritable copy of one of our handles, for one child only (listed in its handle list).
[[nodiscard]] std::expected<win32::Handle, std::string> inheritable_copy(const PipeEnd& end) {
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), end.native_handle(), ::GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
    return std::unexpected(win32::error_text());
  return win32::Handle(copy);
}

// A job whose processes all end when they are killed together or its last handle closes.
[[nodiscard]] std::expected<win32::Handle, std::string> make_kill_on_close_job() {
  win32::Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job.valid()) return std::unexpected(win32::error_text());
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
    return std::unexpected(win32::error_text());
  return job;
}

// Owns a process-thread attribute list.
class AttributeList {
 public:
  explicit AttributeList(DWORD count) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, count, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!::InitializeProcThreadAttributeList(list_, count, 0, &size)) list_ = nullptr;
  }
  AttributeList(const AttributeList&) = delete;
  AttributeList& operator=(const AttributeList&) = delete;
  ~AttributeList() {
    if (list_ != nullptr) ::DeleteProcThreadAttributeList(list_);
  }
  LPPROC_THREAD_ATTRIBUTE_LIST get() const noexcept { return list_; }

 private:
  std::vector<unsigned char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// The jobs of children started here and not yet let go, so that a program told to end can
// end them all without the locks of their owners.
struct LiveJobs {
  Mutex lock{LockRank::innermost};  // held only to add, remove or terminate, never for a wait
  std::set<HANDLE> jobs CORVANE_GUARDED_BY(lock);

  static LiveJobs& instance() {
    static LiveJobs* live = new LiveJobs;  // used until the very end: never destroyed
    return *live;
  }
};

bool holds_nul(std::wstring_view text) { return text.find(L'\0') != std::wstring_view::npos; }

}  // namespace

void ignore_broken_pipe_signal() {}  // Windows raises no signal: a write to a gone reader fails

void end_pipe_holders(const ChildPipes& /*pipes*/) {}  // the job holds them all (process.hpp)

void end_all_children() {
  LiveJobs& live = LiveJobs::instance();
  const MutexLock guard(live.lock);
  for (const HANDLE job : live.jobs) ::TerminateJobObject(job, 1);
}

ExitWatch::ExitWatch(ExitWatch&& other) noexcept : handle_(other.handle_) { other.handle_ = kNoHandle; }

ExitWatch& ExitWatch::operator=(ExitWatch&& other) noexcept {
  if (this != &other) {
    if (handle_ != kNoHandle) ::CloseHandle(handle_);
    handle_ = other.handle_;
    other.handle_ = kNoHandle;
  }
  return *this;
}

ExitWatch::~ExitWatch() {
  if (handle_ != kNoHandle) ::CloseHandle(handle_);
}

std::expected<void, std::string> ExitWatch::wait() {
  if (handle_ == kNoHandle) return std::unexpected(std::string("no child to watch"));
  if (::WaitForSingleObject(handle_, INFINITE) != WAIT_OBJECT_0) return std::unexpected(win32::error_text());
  return {};
}

ExitWatch ChildProcess::take_exit_watch() {
  const NativeHandle handle = exit_handle_;
  exit_handle_ = kNoHandle;
  return ExitWatch(handle);
}

std::optional<std::filesystem::path> find_on_path(const std::string& name) {
  if (name.empty()) return std::nullopt;
  const std::wstring wide_name = win32::wide(name);
  std::vector<std::wstring> names{wide_name};
  if (std::filesystem::path(wide_name).extension().empty()) names.push_back(wide_name + L".exe");
  std::vector<wchar_t> buffer(4096);
  DWORD length = ::GetEnvironmentVariableW(L"PATH", buffer.data(), static_cast<DWORD>(buffer.size()));
  if (length >= buffer.size()) {
    buffer.resize(length);
    length = ::GetEnvironmentVariableW(L"PATH", buffer.data(), static_cast<DWORD>(buffer.size()));
  }
  const std::wstring_view folders(buffer.data(), length < buffer.size() ? length : 0);
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = folders.find(L';', start);
    std::wstring folder(folders.substr(start, end == std::wstring_view::npos ? std::wstring_view::npos : end - start));
    if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
      folder = folder.substr(1, folder.size() - 2);
    for (const std::wstring& candidate_name : names) {
      const std::filesystem::path candidate =
          folder.empty() ? std::filesystem::path(candidate_name) : std::filesystem::path(folder) / candidate_name;
      if (is_plain_file(candidate)) return candidate;
    }
    if (end == std::wstring_view::npos) return std::nullopt;
    start = end + 1;
  }
}

std::filesystem::path batch_interpreter() { return win32::system_folder() / L"cmd.exe"; }

std::expected<ChildProcess, SpawnError> ChildProcess::spawn(const std::filesystem::path& program,
                                                            const std::vector<std::string>& args) {
  // CreateProcessW would hand a batch file to cmd.exe with our quoting, which cmd reads by
  // rules of its own: batch files go through spawn_command_line with a line made for cmd.
  const std::string extension = ascii_lower(path_text(program.extension()));
  if (extension == ".bat" || extension == ".cmd")
    return std::unexpected(other_error("a batch file is started through the command interpreter"));
  if (holds_nul(program.native())) return std::unexpected(spawn_error(ERROR_FILE_NOT_FOUND));
  for (const std::string& arg : args)
    if (arg.find('\0') != std::string::npos) return std::unexpected(other_error("an argument holds a NUL"));
  std::filesystem::path executable = program;
  if (!has_separator(program.native())) {
    auto found = find_on_path(path_text(program));
    if (!found) return std::unexpected(spawn_error(ERROR_FILE_NOT_FOUND));
    executable = std::move(*found);
  }
  std::wstring line;
  win32::append_argument(line, program.native());
  for (const std::string& arg : args) win32::append_argument(line, win32::wide(arg));
  return spawn_command_line(executable, path_text(std::filesystem::path(line)));
}

std::expected<ChildProcess, SpawnError> ChildProcess::spawn_command_line(const std::filesystem::path& program,
                                                                         const std::string& command_line) {
  if (holds_nul(program.native())) return std::unexpected(spawn_error(ERROR_FILE_NOT_FOUND));
  if (command_line.find('\0') != std::string::npos) return std::unexpected(other_error("the command line holds a NUL"));
  auto in = make_pipe();
  if (!in) return std::unexpected(other_error(in.error()));
  auto out = make_pipe();
  if (!out) return std::unexpected(other_error(out.error()));
  auto err = make_pipe();
  if (!err) return std::unexpected(other_error(err.error()));
  auto child_in = inheritable_copy(in->read);
  if (!child_in) return std::unexpected(other_error(child_in.error()));
  auto child_out = inheritable_copy(out->write);
  if (!child_out) return std::unexpected(other_error(child_out.error()));
  auto child_err = inheritable_copy(err->write);
  if (!child_err) return std::unexpected(other_error(child_err.error()));
  auto job = make_kill_on_close_job();
  if (!job) return std::unexpected(other_error(job.error()));

  // Only these three handles reach the child, whatever else of ours is inheritable.
  HANDLE inherited[3] = {child_in->get(), child_out->get(), child_err->get()};
  const AttributeList attributes(1);
  if (attributes.get() == nullptr ||
      !::UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                   nullptr, nullptr))
    return std::unexpected(other_error(win32::error_text()));

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = inherited[0];
  startup.StartupInfo.hStdOutput = inherited[1];
  startup.StartupInfo.hStdError = inherited[2];
  startup.lpAttributeList = attributes.get();

  std::wstring line = win32::wide(command_line);  // CreateProcessW may write to it
  PROCESS_INFORMATION info{};
  // Suspended until it is in the job, so that nothing it starts can escape the job.
  const DWORD flags = CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                        &startup.StartupInfo, &info))
    return std::unexpected(spawn_error(::GetLastError()));
  win32::Handle process(info.hProcess);
  const win32::Handle thread(info.hThread);
  if (!::AssignProcessToJobObject(job->get(), process.get())) {
    const DWORD error = ::GetLastError();
    ::TerminateProcess(process.get(), 1);
    ::WaitForSingleObject(process.get(), INFINITE);
    return std::unexpected(other_error("could not put the program in a job: " + win32::error_text(error)));
  }
  // A handle of its own for the exit watch, which may outlive this object's wait.
  HANDLE watch = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), process.get(), ::GetCurrentProcess(), &watch, SYNCHRONIZE, FALSE, 0))
    watch = nullptr;
  ::ResumeThread(thread.get());

  ChildProcess child;
  child.pid_ = static_cast<int>(info.dwProcessId);
  child.process_ = process.release();
  child.job_ = job->release();
  child.exit_handle_ = watch == nullptr ? kNoHandle : watch;
  {
    LiveJobs& live = LiveJobs::instance();
    const MutexLock guard(live.lock);
    live.jobs.insert(child.job_);
  }
  child.stdin_ = std::move(in->write);
  child.stdout_ = std::move(out->read);
  child.stderr_ = std::move(err->read);
  return child;  // the child's copies close here, so end of file reaches us when it exits
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_),
      process_(other.process_),
      job_(other.job_),
      exit_handle_(other.exit_handle_),
      reaped_(std::move(other.reaped_)),
      stdin_(std::move(other.stdin_)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)) {
  other.pid_ = -1;
  other.process_ = kNoHandle;
  other.job_ = kNoHandle;
  other.exit_handle_ = kNoHandle;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = other.pid_;
    process_ = other.process_;
    job_ = other.job_;
    exit_handle_ = other.exit_handle_;
    reaped_ = std::move(other.reaped_);
    stdin_ = std::move(other.stdin_);
    stdout_ = std::move(other.stdout_);
    stderr_ = std::move(other.stderr_);
    other.pid_ = -1;
    other.process_ = kNoHandle;
    other.job_ = kNoHandle;
    other.exit_handle_ = kNoHandle;
  }
  return *this;
}

ChildProcess::~ChildProcess() { release(); }

void ChildProcess::release() noexcept {
  if (process_ != kNoHandle && !reaped_) {
    // Nobody is left to tell of a failure: the child is ended as far as it can be.
    (void)kill();
    (void)wait();
  }
  // Closing the job ends whatever the child left running in it.
  if (job_ != kNoHandle) {
    LiveJobs& live = LiveJobs::instance();
    const MutexLock guard(live.lock);
    live.jobs.erase(job_);
    ::CloseHandle(job_);
  }
  if (exit_handle_ != kNoHandle) ::CloseHandle(exit_handle_);
  exit_handle_ = kNoHandle;
  if (process_ != kNoHandle) ::CloseHandle(process_);
  job_ = kNoHandle;
  process_ = kNoHandle;
  pid_ = -1;
  reaped_.reset();
  stdin_.close();
  stdout_.close();
  stderr_.close();
}

std::expected<std::optional<ExitStatus>, std::string> ChildProcess::try_wait() {
  if (reaped_) return reaped_;
  if (process_ == kNoHandle) return std::unexpected(std::string("no child process"));
  const DWORD state = ::WaitForSingleObject(process_, 0);
  if (state == WAIT_TIMEOUT) return std::optional<ExitStatus>{};
  if (state != WAIT_OBJECT_0) return std::unexpected(win32::error_text());
  DWORD code = 0;
  if (!::GetExitCodeProcess(process_, &code)) return std::unexpected(win32::error_text());
  return std::optional<ExitStatus>{ExitStatus{static_cast<int>(code), std::nullopt}};
}

std::expected<ExitStatus, std::string> ChildProcess::wait() {
  if (reaped_) return *reaped_;
  if (process_ == kNoHandle) return std::unexpected(std::string("no child process"));
  if (::WaitForSingleObject(process_, INFINITE) != WAIT_OBJECT_0) return std::unexpected(win32::error_text());
  DWORD code = 0;
  if (!::GetExitCodeProcess(process_, &code)) return std::unexpected(win32::error_text());
  reaped_ = ExitStatus{static_cast<int>(code), std::nullopt};
  return *reaped_;
}

std::expected<void, std::string> ChildProcess::kill() {
  if (reaped_) return {};
  if (job_ == kNoHandle) return std::unexpected(std::string("no child process"));
  if (!::TerminateJobObject(job_, 1)) return std::unexpected(win32::error_text());
  return {};
}

}  // namespace corvane::platform
