#include "shell/updater/installer.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::updater {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now so that a failing close (a late write error) is seen.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

std::unexpected<std::string> failure(const std::string& what, int error) {
  return std::unexpected("Could not install the update: " + what + " (" + std::strerror(error) + ")");
}

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

// Writes, flushes and renames; the caller removes the sibling when this fails.
std::expected<void, std::string> write_and_swap(const std::filesystem::path& program,
                                                const std::filesystem::path& sibling,
                                                std::span<const std::uint8_t> bytes) {
  struct stat old_info {};
  if (::stat(program.c_str(), &old_info) != 0) return failure("the program file cannot be read", errno);
  Fd out(::open(sibling.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0700));
  if (out.get() < 0) return failure("cannot write beside the program", errno);
  if (!write_all(out.get(), bytes)) return failure("cannot write the new program", errno);
  // The new program keeps the old one's permissions (its executable bits above all).
  if (::fchmod(out.get(), old_info.st_mode & 07777) != 0) return failure("cannot set permissions", errno);
  if (::fsync(out.get()) != 0) return failure("cannot flush the new program", errno);
  if (!out.close()) return failure("cannot write the new program", errno);
  if (::rename(sibling.c_str(), program.c_str()) != 0) return failure("cannot replace the program", errno);
  // Make the rename itself durable; the program is already replaced, so a failure here is
  // not worth undoing.
  Fd folder(::open(program.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());
  return {};
}

}  // namespace

std::expected<void, std::string> replace_program(const std::filesystem::path& program,
                                                 std::span<const std::uint8_t> bytes) {
  // A link to the program is followed, so the file itself is replaced, not the link.
  std::error_code error;
  const std::filesystem::path target = std::filesystem::canonical(program, error);
  if (error) return failure("the program file cannot be found", error.value());
  std::filesystem::path sibling = target;
  sibling += ".tmp";
  auto done = write_and_swap(target, sibling, bytes);
  if (!done) ::unlink(sibling.c_str());
  return done;
}

}  // namespace corvane::updater
