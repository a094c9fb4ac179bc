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
std::expected<void, std::error_code> write_all(HANDLE file, std::string_view bytes);

// The whole content of a file as bytes.
std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path);

// Removes one file (never a folder); a missing one is its own outcome, not an error.
std::expected<Removal, std::error_code> delete_file(const std::filesystem::path& path);

}  // namespace corvane::platform::win32
