#include "platform/win32/file_io.hpp"

#include <limits>
#include <random>

#include "platform/file_io.hpp"
#include "platform/file_replace.hpp"

namespace corvane::platform::win32 {

std::error_code file_error(DWORD error) {
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
    return std::make_error_code(std::errc::no_such_file_or_directory);
  return error_code_of(error);
}

std::error_code path_error(const std::filesystem::path& path, DWORD error) {
  if (error != ERROR_PATH_NOT_FOUND) return file_error(error);
  // Windows says "path not found" also when a file stands where a folder should be; that is
  // not a missing file (as ENOTDIR is not ENOENT on Linux).
  for (auto at = path.parent_path(); !at.empty(); at = at.parent_path()) {
    const DWORD attributes = ::GetFileAttributesW(at.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return std::make_error_code(std::errc::not_a_directory);
      break;
    }
    if (at == at.parent_path()) break;
  }
  return file_error(error);
}

std::expected<void, std::error_code> write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD put = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &put, nullptr)) return std::unexpected(file_error());
    if (put == 0) return std::unexpected(std::make_error_code(std::errc::io_error));
    bytes.remove_prefix(put);
  }
  return {};
}

std::expected<std::string, std::error_code> read_up_to(HANDLE file, std::size_t limit) {
  std::string content;
  char buffer[16384];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file, buffer, sizeof buffer, &got, nullptr)) return std::unexpected(file_error());
    if (got == 0) return content;
    if (content.size() + got > limit) return std::unexpected(std::make_error_code(std::errc::file_too_large));
    content.append(buffer, got);
  }
}

bool replace_held_target(const std::filesystem::path& temporary, const std::filesystem::path& target, DWORD error) {
  if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return false;
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
    return false;
  return ::ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                        REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr) != 0;
}

std::expected<Removal, std::error_code> delete_file(const std::filesystem::path& path) {
  if (::DeleteFileW(path.c_str())) return Removal::removed;
  const DWORD error = ::GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Removal::not_found;
  return std::unexpected(file_error(error));
}

std::expected<Handle, std::error_code> create_temporary_beside(const std::filesystem::path& target,
                                                               std::filesystem::path& name) {
  constexpr std::wstring_view kLetters = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr int kNameAttempts = 100;
  if (holds_nul(target)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
  const std::wstring suffix(kTemporarySuffix.begin(), kTemporarySuffix.end());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::wstring candidate = target.native() + L".";
    for (std::size_t i = 0; i < kTemporaryRandomLength; ++i) candidate.push_back(kLetters[pick(random)]);
    candidate += suffix;
    Handle file(::CreateFileW(candidate.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
    if (file.valid()) {
      name = std::move(candidate);
      return file;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
    // A folder on the way that is a file is the same as nothing there.
    if (error == ERROR_DIRECTORY) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
    return std::unexpected(file_error(error));
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists));
}

}  // namespace corvane::platform::win32

namespace corvane::platform {

std::expected<std::string, std::error_code> read_file_bytes(const std::filesystem::path& path) {
  const win32::Handle file(::CreateFileW(path.c_str(), GENERIC_READ, win32::kShareAll, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return std::unexpected(win32::path_error(path, ::GetLastError()));
  std::string content;
  char buffer[16384];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return std::unexpected(win32::file_error());
    if (got == 0) break;
    content.append(buffer, got);
  }
  return content;
}

}  // namespace corvane::platform
