#include "platform/files.hpp"

#include "platform/file_replace.hpp"
#include "platform/win32/file_io.hpp"

namespace corvane::platform {
namespace {

// Owns a FindFirstFileW search.
class Search {
 public:
  explicit Search(HANDLE search) noexcept : search_(search) {}
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;
  ~Search() {
    if (search_ != INVALID_HANDLE_VALUE) ::FindClose(search_);
  }
  HANDLE get() const noexcept { return search_; }

 private:
  HANDLE search_;
};

}  // namespace

std::filesystem::path native_path(std::string_view text) { return std::filesystem::path(win32::wide(text)); }

std::string path_text(const std::filesystem::path& path) { return win32::narrow(path.native()); }

std::optional<FileMetadata> file_metadata(const std::filesystem::path& path) {
  if (win32::holds_nul(path)) return std::nullopt;
  // Opening (rather than asking by name) follows links to what they lead to; folders need
  // backup semantics to be opened at all.
  const win32::Handle file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, win32::kShareAll, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  FileMetadata out;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    out.kind = FileKind::directory;
  else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0 && ::GetFileType(file.get()) == FILE_TYPE_DISK)
    out.kind = FileKind::regular;
  out.last_write = win32::file_time(info.ftLastWriteTime);
  return out;
}

std::optional<std::vector<std::string>> list_folder(const std::filesystem::path& path) {
  if (win32::holds_nul(path)) return std::nullopt;
  WIN32_FIND_DATAW entry{};
  const Search search(
      ::FindFirstFileExW((path / L"*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0));
  if (search.get() == INVALID_HANDLE_VALUE) {
    // An empty folder still lists "." and ".."; only a folder that cannot be opened fails.
    return ::GetLastError() == ERROR_FILE_NOT_FOUND ? std::optional(std::vector<std::string>{}) : std::nullopt;
  }
  std::vector<std::string> names;
  do {
    const std::wstring_view name(entry.cFileName);
    if (name == L"." || name == L"..") continue;
    names.push_back(win32::narrow(name));
  } while (::FindNextFileW(search.get(), &entry));
  return names;
}

std::expected<std::string, std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit) {
  if (win32::holds_nul(path)) return std::unexpected(win32::error_text(ERROR_FILE_NOT_FOUND));
  // Links are followed; a folder opens only with backup semantics, so it fails here.
  const win32::Handle file(::CreateFileW(path.c_str(), GENERIC_READ, win32::kShareAll, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return std::unexpected(win32::error_text());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info)) return std::unexpected(win32::error_text());
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0 ||
      ::GetFileType(file.get()) != FILE_TYPE_DISK)
    return std::unexpected(std::string("not a regular file"));
  const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > limit) return std::unexpected(win32::error_text(ERROR_FILE_TOO_LARGE));
  auto content = win32::read_up_to(file.get(), limit);
  if (!content) return std::unexpected(content.error().message());
  return std::move(*content);
}

std::expected<void, std::string> create_folders(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return std::unexpected(error.message());
  if (!std::filesystem::is_directory(path, error)) return std::unexpected(win32::error_text(ERROR_DIRECTORY));
  return {};
}

std::expected<Removal, std::string> remove_file(const std::filesystem::path& path) {
  auto removed = win32::delete_file(path);
  if (!removed) return std::unexpected(removed.error().message());
  return *removed;
}

}  // namespace corvane::platform
