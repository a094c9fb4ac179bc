#include "platform/posix/file_io.hpp"

#include <atomic>
#include <cstdlib>

#include "platform/file_io.hpp"
#include "platform/file_replace.hpp"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace corvane::platform::posix {

int Descriptor::close() noexcept {
  if (fd_ < 0) return 0;
  const int result = ::close(fd_);
  fd_ = -1;
  return result;
}

std::error_code last_error() { return {errno, std::system_category()}; }

std::expected<void, std::error_code> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (put == 0) return std::unexpected(std::make_error_code(std::errc::io_error));
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return {};
}

std::expected<std::string, std::error_code> read_up_to(int fd, std::size_t limit) {
  std::string content;
  char buffer[16384];
  for (;;) {
    const std::size_t room = limit - content.size() + 1;  // one byte more tells a longer content
    const ssize_t got = ::read(fd, buffer, room < sizeof buffer ? room : sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      return std::unexpected(last_error());
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
    if (content.size() > limit) return std::unexpected(std::make_error_code(std::errc::file_too_large));
  }
  return content;
}

std::expected<int, std::error_code> create_temporary_beside(const std::filesystem::path& target,
                                                            std::filesystem::path& name) {
  if (holds_nul(target)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  std::string pattern =
      target.native() + "." + std::string(kTemporaryRandomLength, 'X') + std::string(kTemporarySuffix);
  const int fd = ::mkostemps(pattern.data(), static_cast<int>(kTemporarySuffix.size()), O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_error());
  name = std::move(pattern);
  return fd;
}

std::expected<Removal, std::error_code> unlink_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) == 0) return Removal::removed;
  if (errno == ENOENT) return Removal::not_found;
  return std::unexpected(last_error());
}

namespace {
std::atomic<int> started_mask{-1};
}  // namespace

void remember_started_file_mask(unsigned mask) { started_mask.store(static_cast<int>(mask)); }
int started_file_mask() { return started_mask.load(); }

}  // namespace corvane::platform::posix

namespace corvane::platform {

std::expected<std::string, std::error_code> read_file_bytes(const std::filesystem::path& path) {
  if (posix::holds_nul(path)) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  posix::Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(posix::last_error());
  std::string content;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(posix::last_error());
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  return content;
}

}  // namespace corvane::platform
