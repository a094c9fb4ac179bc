#include "platform/files.hpp"

#include <cerrno>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/posix/file_io.hpp"

namespace corvane::platform {
namespace {

std::string system_text(int error) { return std::generic_category().message(error); }

// Seconds between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kEpochOffsetSeconds = 11'644'473'600;

std::int64_t windows_file_time(const struct timespec& time) {
  return (static_cast<std::int64_t>(time.tv_sec) + kEpochOffsetSeconds) * 10'000'000 +
         static_cast<std::int64_t>(time.tv_nsec) / 100;
}

class Folder {
 public:
  explicit Folder(DIR* dir) noexcept : dir_(dir) {}
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() {
    if (dir_ != nullptr) closedir(dir_);
  }
  DIR* get() const noexcept { return dir_; }

 private:
  DIR* dir_;
};

}  // namespace

std::filesystem::path native_path(std::string_view text) {
  std::string native(text);
  for (char& c : native)
    if (c == '\\') c = '/';
  return std::filesystem::path(std::move(native));
}

std::string path_text(const std::filesystem::path& path) { return path.native(); }

std::optional<FileMetadata> file_metadata(const std::filesystem::path& path) {
  if (posix::holds_nul(path)) return std::nullopt;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  FileMetadata out;
  if (S_ISREG(info.st_mode))
    out.kind = FileKind::regular;
  else if (S_ISDIR(info.st_mode))
    out.kind = FileKind::directory;
  out.last_write = windows_file_time(info.st_mtim);
  return out;
}

std::optional<std::vector<std::string>> list_folder(const std::filesystem::path& path) {
  if (posix::holds_nul(path)) return std::nullopt;
  const Folder folder(::opendir(path.c_str()));
  if (folder.get() == nullptr) return std::nullopt;
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(folder.get());
    if (entry == nullptr) break;  // the end, or an error that ends the listing here
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  return names;
}

std::expected<std::string, std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit) {
  if (posix::holds_nul(path)) return std::unexpected(system_text(ENOENT));
  const posix::Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) return std::unexpected(system_text(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(system_text(errno));
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("not a regular file"));
  if (static_cast<std::uintmax_t>(info.st_size) > limit) return std::unexpected(system_text(EFBIG));
  auto content = posix::read_up_to(fd.get(), limit);
  if (!content) return std::unexpected(content.error().message());
  return std::move(*content);
}

std::expected<void, std::string> create_folders(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return std::unexpected(error.message());
  // create_directories reports success for an existing non-folder in some library versions.
  if (!std::filesystem::is_directory(path, error)) return std::unexpected(system_text(ENOTDIR));
  return {};
}

std::expected<Removal, std::string> remove_file(const std::filesystem::path& path) {
  auto removed = posix::unlink_file(path);
  if (!removed) return std::unexpected(removed.error().message());
  return *removed;
}

}  // namespace corvane::platform
