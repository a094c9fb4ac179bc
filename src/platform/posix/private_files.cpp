#include "platform/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace corvane::platform {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

// Owns one open descriptor.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

std::expected<void, std::error_code> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (n == 0) return std::unexpected(std::make_error_code(std::errc::io_error));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

std::expected<std::string, std::error_code> read_private_file(const std::filesystem::path& file) {
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(last_error());
  std::string content;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return content;
}

std::expected<void, std::error_code> create_private_folder(const std::filesystem::path& folder) {
  // Walk down from the first missing component so that every folder made here gets 0700.
  std::vector<std::filesystem::path> missing;
  for (auto at = folder; !at.empty(); at = at.parent_path()) {
    struct stat info{};
    if (::stat(at.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::not_a_directory));
      break;
    }
    if (errno != ENOENT) return std::unexpected(last_error());
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0) {
      if (errno != EEXIST) return std::unexpected(last_error());
      continue;  // made meanwhile by someone else: leave its mode alone
    }
    if (::chmod(it->c_str(), 0700) != 0) return std::unexpected(last_error());
  }
  return {};
}

std::expected<void, std::error_code> replace_private_file(const std::filesystem::path& target,
                                                          const std::filesystem::path& temporary,
                                                          std::string_view bytes) {
  Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd.valid()) return std::unexpected(last_error());
  auto stored = [&]() -> std::expected<void, std::error_code> {
    if (::fchmod(fd.get(), 0600) != 0) return std::unexpected(last_error());
    if (auto written = write_all(fd.get(), bytes); !written) return written;
    if (::fsync(fd.get()) != 0) return std::unexpected(last_error());
    if (::rename(temporary.c_str(), target.c_str()) != 0) return std::unexpected(last_error());
    return {};
  }();
  if (!stored) {
    // The rename did not happen, so the name still belongs to the file opened above.
    ::unlink(temporary.c_str());
    return std::unexpected(stored.error());
  }
  return {};  // the data is on disk and in place; closing cannot lose it
}

std::expected<void, std::error_code> remove_private_file(const std::filesystem::path& file) {
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) return std::unexpected(last_error());
  return {};
}

}  // namespace corvane::platform
