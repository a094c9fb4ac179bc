#pragma once
// The pieces every Win32 file here is built from: an owned HANDLE, the system's error texts,
// and the one place where UTF-8 meets the system's UTF-16.
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace corvane::platform::win32 {

// Owns one kernel handle (or none: null and INVALID_HANDLE_VALUE both count as none).
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) noexcept : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  Handle(Handle&& other) noexcept : handle_(other.release()) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  HANDLE get() const noexcept { return handle_; }
  bool valid() const noexcept { return handle_ != nullptr; }
  HANDLE release() noexcept {
    HANDLE h = handle_;
    handle_ = nullptr;
    return h;
  }
  void reset(HANDLE handle = nullptr) noexcept {
    if (handle_ != nullptr) ::CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

// UTF-8 to UTF-16 and back; invalid input becomes U+FFFD (common/text.hpp).
std::wstring wide(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// A Win32 error code as an error code of the system category, and its text.
std::error_code error_code_of(DWORD error = ::GetLastError());
std::string error_text(DWORD error = ::GetLastError());

// Whether a failed start of a program says that there is no file at its path: the file, a
// folder on the path, its drive, the network server or the share does not exist, or the path
// holds a name that no file can have.
bool names_no_file(DWORD error);

// Appends one argument to a command line by the convention that CommandLineToArgvW and the C
// runtimes parse: quoted when it is empty or holds a blank or a quote; backslashes doubled
// where a quote follows.
void append_argument(std::wstring& line, const std::wstring& argument);

// The system folder (C:\Windows\System32), from the system rather than the environment.
std::filesystem::path system_folder();

// FILETIME as the signed 100-nanosecond count of platform::FileMetadata.
inline std::int64_t file_time(const FILETIME& time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

}  // namespace corvane::platform::win32
