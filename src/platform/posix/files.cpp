#include "platform/files.hpp"

#include <cerrno>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::platform {
namespace {

std::string system_text(int error) { return std::generic_category().message(error); }

// Seconds between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kEpochOffsetSeconds = 11'644'473'600;

std::int64_t windows_file_time(const struct timespec& time) {
  return (static_cast<std::int64_t>(time.tv_sec) + kEpochOffsetSeconds) * 10'000'000 +
         static_cast<std::int64_t>(time.tv_nsec) / 100;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { close(); }
  int get() const noexcept { return fd_; }
  int close() noexcept {
    if (fd_ < 0) return 0;
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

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

std::optional<FileMetadata> file_metadata(const std::filesystem::path& path) {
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

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(system_text(errno));
  std::string content;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_text(errno));
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  return content;
}

std::expected<void, std::string> create_folders(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return std::unexpected(error.message());
  // create_directories reports success for an existing non-folder in some library versions.
  if (!std::filesystem::is_directory(path, error))
    return std::unexpected(system_text(ENOTDIR));
  return {};
}

std::filesystem::path temporary_sibling(const std::filesystem::path& path) {
  std::filesystem::path sibling = path;
  sibling += ".tmp";
  return sibling;
}

std::expected<void, std::string> write_whole_file(const std::filesystem::path& path,
                                                  std::string_view bytes,
                                                  const WholeFileWrite& options) {
  const std::filesystem::path sibling = temporary_sibling(path);
  Descriptor fd(::open(sibling.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                       static_cast<mode_t>(options.mode.value_or(0666))));
  if (fd.get() < 0) return std::unexpected(system_text(errno));
  // A sibling left by an earlier write keeps its old mode through O_CREAT; set it again.
  if (options.mode && ::fchmod(fd.get(), static_cast<mode_t>(*options.mode)) != 0)
    return std::unexpected(system_text(errno));
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd.get(), bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  if (options.flush && ::fsync(fd.get()) != 0) return std::unexpected(system_text(errno));
  if (fd.close() != 0) return std::unexpected(system_text(errno));
  if (::rename(sibling.c_str(), path.c_str()) != 0) return std::unexpected(system_text(errno));
  return {};
}

std::expected<Removal, std::string> remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) == 0) return Removal::removed;
  if (errno == ENOENT) return Removal::not_found;
  return std::unexpected(system_text(errno));
}

}  // namespace corvane::platform
