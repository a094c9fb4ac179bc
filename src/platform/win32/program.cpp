#include "platform/program.hpp"

#include <process.h>

#include <exception>
#include <vector>

#include "common/text.hpp"
#include "platform/files.hpp"
#include "platform/win32/handles.hpp"

namespace corvane::platform {
std::optional<std::filesystem::path> own_executable() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
}

std::expected<void, std::string> start_detached(const std::filesystem::path& program,
                                                const std::vector<std::string>& args) {
  const std::string extension = ascii_lower(path_text(program.extension()));
  if (extension == ".bat" || extension == ".cmd") return std::unexpected(std::string("not a program"));
  std::wstring line;
  for (const std::string& arg : args) win32::append_argument(line, win32::wide(arg));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // No handles inherited and a process group of its own: nothing ties it to this one, and
  // it is in no job of ours.
  const DWORD flags = CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT;
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup,
                        &info))
    return std::unexpected(win32::error_text());
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);  // not waited for: the caller ends next
  return {};
}

std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& job) {
  struct Work {
    const std::function<void()>* job;
    std::exception_ptr failure;
  } work{&job, nullptr};
  // The C runtime's thread start, so that the runtime is set up for the thread.
  const auto started = _beginthreadex(
      nullptr, static_cast<unsigned>(stack_bytes),
      +[](void* data) -> unsigned {
        auto* w = static_cast<Work*>(data);
        try {
          (*w->job)();
        } catch (...) {
          w->failure = std::current_exception();
        }
        return 0;
      },
      &work, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (started == 0) return std::unexpected(win32::error_text());
  const win32::Handle thread(reinterpret_cast<HANDLE>(started));
  ::WaitForSingleObject(thread.get(), INFINITE);
  if (work.failure) std::rethrow_exception(work.failure);
  return {};
}

}  // namespace corvane::platform
