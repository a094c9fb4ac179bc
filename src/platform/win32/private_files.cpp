#include "platform/private_files.hpp"

#include <cstdint>
#include <vector>

#include "platform/file_replace.hpp"
#include "platform/files.hpp"
#include "platform/sha256.hpp"
#include "platform/win32/file_io.hpp"

namespace corvane::platform {
namespace {

std::unexpected<std::error_code> failure(std::errc code) { return std::unexpected(std::make_error_code(code)); }

// A folder on the way that is a file is the same as nothing there.
std::error_code missing_or(DWORD error) {
  if (error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY)
    return std::make_error_code(std::errc::no_such_file_or_directory);
  return win32::file_error(error);
}

}  // namespace

// Folders and files here take the access of the folder they are made in, which under the
// user's profile is the user's own; the session token is sealed on top (protected_data.hpp).
std::expected<std::string, std::error_code> read_private_file(const std::filesystem::path& file, std::size_t limit) {
  if (win32::holds_nul(file)) return failure(std::errc::no_such_file_or_directory);
  // The name itself is opened, a link included, so that a link is seen and never followed;
  // backup semantics open a folder too, to be told apart.
  const win32::Handle handle(::CreateFileW(file.c_str(), GENERIC_READ, win32::kShareAll, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return failure(std::errc::no_such_file_or_directory);
    return std::unexpected(missing_or(error));
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle.get(), &info)) return std::unexpected(win32::file_error());
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) !=
          0 ||
      ::GetFileType(handle.get()) != FILE_TYPE_DISK)
    return failure(std::errc::invalid_argument);
  return win32::read_up_to(handle.get(), limit);
}

std::expected<void, std::error_code> create_private_folder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> missing;
  for (auto at = folder; !at.empty(); at = at.parent_path()) {
    const DWORD attributes = ::GetFileAttributesW(at.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return failure(std::errc::not_a_directory);
      break;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
      return std::unexpected(win32::file_error(error));
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (!::CreateDirectoryW(it->c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
      return std::unexpected(win32::file_error());
  }
  return {};
}

std::expected<void, std::error_code> make_private_folder(const std::filesystem::path& folder) {
  return create_private_folder(folder);
}

void keep_new_files_private() {}

void give_child_the_started_file_mask() noexcept {}

std::expected<void, std::error_code> write_private_file(const std::filesystem::path& target, std::string_view bytes,
                                                        const PrivateWrite& options) {
  if (win32::holds_nul(target)) return failure(std::errc::invalid_argument);
  std::filesystem::path name;
  auto created = win32::create_temporary_beside(target, name);
  if (!created) return std::unexpected(created.error());
  win32::Handle file = std::move(*created);
  const auto abandon = [&name](std::error_code error) {
    (void)win32::delete_file(name);  // one left behind is swept as a leftover
    return std::unexpected(error);
  };
  if (auto written = win32::write_all(file.get(), bytes); !written) return abandon(written.error());
  if (options.flush && !::FlushFileBuffers(file.get())) return abandon(win32::file_error());
  if (!::CloseHandle(file.release())) return abandon(win32::file_error());
  const DWORD through = options.flush ? MOVEFILE_WRITE_THROUGH : 0;
  if (::MoveFileExW(name.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | through)) return {};
  const DWORD error = ::GetLastError();
  if (win32::replace_held_target(name, target, error)) return {};
  return abandon(win32::file_error(error));
}

std::expected<void, std::error_code> remove_private_file(const std::filesystem::path& file) {
  if (win32::holds_nul(file)) return {};
  if (::DeleteFileW(file.c_str())) return {};
  const DWORD error = ::GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
  return std::unexpected(win32::file_error(error));
}

void remove_private_leftovers(const std::filesystem::path& target) {
  // File times count 100 ns ticks.
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  const auto ticks = [](const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  const std::uint64_t age =
      std::chrono::duration_cast<std::chrono::seconds>(private_leftover_age).count() * 10'000'000ull;
  for (const std::filesystem::path& path : leftover_temporaries_of(target)) {
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      continue;
    if (ticks(info.ftLastWriteTime) + age < ticks(now)) (void)win32::delete_file(path);  // else tried at the next sweep
  }
}

FolderLock::~FolderLock() {
  if (held_ == kNone) return;
  const HANDLE mutex = reinterpret_cast<HANDLE>(held_);
  ::ReleaseMutex(mutex);
  ::CloseHandle(mutex);
}

// A folder cannot be locked as a file can: the lock is a mutex of this session named after the
// folder's full path (folded to upper case, as the file system compares names).
std::expected<FolderLock, std::error_code> lock_private_folder(const std::filesystem::path& folder) {
  if (win32::holds_nul(folder)) return failure(std::errc::no_such_file_or_directory);
  std::error_code error;
  std::wstring full = std::filesystem::absolute(folder.empty() ? std::filesystem::path(L".") : folder, error).native();
  if (error) return std::unexpected(error);
  if (!full.empty()) ::CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
  const std::string_view bytes(reinterpret_cast<const char*>(full.data()), full.size() * sizeof(wchar_t));
  const std::wstring name = L"Local\\corvane-folder-" + win32::wide(sha256_hex(bytes));
  const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) return std::unexpected(win32::file_error());
  FolderLock lock(reinterpret_cast<std::intptr_t>(mutex));
  const DWORD waited = ::WaitForSingleObject(mutex, static_cast<DWORD>(private_lock_wait.count()));
  // An abandoned mutex is held by this thread now: its holder ended without letting go.
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return lock;
  ::CloseHandle(mutex);
  lock.held_ = FolderLock::kNone;  // never held: nothing to release
  if (waited == WAIT_TIMEOUT) return failure(std::errc::timed_out);
  return std::unexpected(win32::file_error());
}

}  // namespace corvane::platform
