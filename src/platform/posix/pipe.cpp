#include "platform/pipe.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace corvane::platform {
namespace {

std::string system_text(int error) { return std::strerror(error); }

// Keeps both ends off 0, 1 and 2 so that a program started with a closed standard handle
// cannot have one of our pipe ends overwritten by a child's dup2 of another.
std::expected<int, std::string> above_standard_handles(int fd) {
  if (fd > 2) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int error = errno;
  ::close(fd);
  if (moved < 0) return std::unexpected(system_text(error));
  return moved;
}

}  // namespace

PipeEnd::PipeEnd(PipeEnd&& other) noexcept : handle_(other.handle_), capacity_(other.capacity_) { other.handle_ = -1; }

PipeEnd& PipeEnd::operator=(PipeEnd&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    capacity_ = other.capacity_;
    other.handle_ = -1;
  }
  return *this;
}

PipeEnd::~PipeEnd() { close(); }

void PipeEnd::close() noexcept {
  if (handle_ >= 0) {
    // Linux frees the descriptor even when close reports EINTR: never retry.
    ::close(handle_);
    handle_ = -1;
  }
}

std::expected<std::size_t, std::string> PipeEnd::read_some(std::span<char> buffer) {
  for (;;) {
    const ssize_t n = ::read(handle_, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(system_text(errno));
  }
}

bool PipeEnd::has_bytes_waiting() const noexcept {
  int waiting = 0;
  return ::ioctl(handle_, FIONREAD, &waiting) == 0 && waiting > 0;
}

std::expected<std::size_t, std::string> PipeEnd::write_some(std::span<const char> bytes) {
  for (;;) {
    const ssize_t n = ::write(handle_, bytes.data(), bytes.size());
    if (n > 0) return static_cast<std::size_t>(n);
    if (n == 0) return std::unexpected(std::string("the pipe took no bytes"));
    if (errno != EINTR) return std::unexpected(system_text(errno));
  }
}

std::expected<bool, std::string> PipeEnd::write_if_room(std::span<const char> bytes) {
  // Linux keeps a pipe's content in page-sized slots: beside the bytes queued, up to two
  // partly used slots (the one being read, the one being written) and the slots the new bytes
  // need. A margin of four pages keeps the estimate on the safe side.
  constexpr std::size_t kPage = 4096;
  if (capacity_ <= 0) capacity_ = ::fcntl(handle_, F_GETPIPE_SZ);  // fixed unless we change it
  int queued = 0;
  if (capacity_ <= 0 || ::ioctl(handle_, FIONREAD, &queued) != 0 || queued < 0) return false;
  const auto capacity = static_cast<std::size_t>(capacity_);
  const auto room = capacity - std::min(static_cast<std::size_t>(queued), capacity);
  if (bytes.size() + 4 * kPage > room) return false;
  auto written = write_all(bytes);
  if (!written) return std::unexpected(std::move(written.error()));
  return true;
}

std::expected<void, std::string> PipeEnd::write_gathered(std::span<const std::string> pieces) {
  constexpr std::size_t kMostAtOnce = 64;  // well below IOV_MAX
  std::array<iovec, kMostAtOnce> parts{};
  std::size_t next = 0;      // the first piece not yet (wholly) written
  std::size_t offset = 0;    // bytes of pieces[next] already written
  while (next < pieces.size()) {
    std::size_t count = 0;
    for (std::size_t i = next; i < pieces.size() && count < parts.size(); ++i) {
      const std::size_t skip = i == next ? offset : 0;
      if (pieces[i].size() == skip) continue;
      // writev does not change the bytes; iovec just has no const member.
      parts[count++] = {const_cast<char*>(pieces[i].data()) + skip, pieces[i].size() - skip};
    }
    if (count == 0) break;
    ssize_t n = ::writev(handle_, parts.data(), static_cast<int>(count));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_text(errno));
    }
    if (n == 0) return std::unexpected(std::string("the pipe took no bytes"));
    auto left = static_cast<std::size_t>(n);
    while (next < pieces.size() && left >= pieces[next].size() - offset) {
      left -= pieces[next].size() - offset;
      offset = 0;
      ++next;
    }
    offset += left;
  }
  return {};
}

std::expected<Pipe, std::string> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(system_text(errno));
  auto read_end = above_standard_handles(fds[0]);
  if (!read_end) {
    ::close(fds[1]);
    return std::unexpected(std::move(read_end.error()));
  }
  PipeEnd read{*read_end};
  auto write_end = above_standard_handles(fds[1]);
  if (!write_end) return std::unexpected(std::move(write_end.error()));
  return Pipe{std::move(read), PipeEnd{*write_end}};
}

}  // namespace corvane::platform
