#pragma once
// The handle-level pieces every file function here is built from. Files are opened sharing
// reading, writing and deletion, so that a file we are reading can still be replaced.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/files.hpp"
#include "platform/win32/handles.hpp"

namespace corvane::platform::win32 {

inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A Win32 error as an error code; "file or folder not found" as the portable errc.
std::error_code file_error(DWORD error = ::GetLastError());

// The error of an operation on `path`: file_error, except that a file standing where one of
// its folders should be is std::errc::not_a_directory.
std::error_code path_error(const std::filesystem::path& path, DWORD error);

// Writes all of `bytes`; a write that takes nothing is an I/O error.
[[nodiscard]] std::expected<void, std::error_code> write_all(HANDLE file, std::string_view bytes);

// Everything an open file still gives, but no more than `limit` bytes: a longer content fails
// with std::errc::file_too_large.
[[nodiscard]] std::expected<std::string, std::error_code> read_up_to(HANDLE file, std::size_t limit);

// After MoveFileExW failed with `error` to rename `temporary` over `target`: when that is
// because a reader holds the target open (sharing deletion), ReplaceFileW moves the target
// out of the way and the temporary in, and the reader keeps the old content. True when done.
bool replace_held_target(const std::filesystem::path& temporary, const std::filesystem::path& target, DWORD error);

// A path holding a NUL names nothing (the system would stop at the NUL).
inline bool holds_nul(const std::filesystem::path& path) { return path.native().find(L'\0') != std::wstring::npos; }

// A new temporary file beside `target`, named by the one rule of file_replace.hpp and created
// exclusively (CREATE_NEW fails on anything already there, a link included, so nothing is
// ever opened through one), open for writing and sharing deletion. `name` receives its path.
[[nodiscard]] std::expected<Handle, std::error_code> create_temporary_beside(const std::filesystem::path& target,
                                                                             std::filesystem::path& name);

// Removes one file (never a folder); a missing one is its own outcome, not an error.
[[nodiscard]] std::expected<Removal, std::error_code> delete_file(const std::filesystem::path& path);

}  // namespace corvane::platform::win32
