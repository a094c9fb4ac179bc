#include "platform/pipe.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>

namespace corvane::platform {
namespace {

std::string system_text(int error) { return std::strerror(error); }

// Keeps both ends off 0, 1 and 2 so that a program started with a closed standard handle
// cannot have one of our pipe ends overwritten by a child's dup2 of another.
[[nodiscard]] std::expected<int, std::string> above_standard_handles(int fd) {
  if (fd > 2) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int error = errno;
  ::close(fd);
  if (moved < 0) return std::unexpected(system_text(error));
  return moved;
}

}  // namespace

PipeEnd::PipeEnd(PipeEnd&& other) noexcept : handle_(other.handle_), write_now_enabled_(other.write_now_enabled_) {
  other.handle_ = -1;
  other.write_now_enabled_ = false;
}

PipeEnd& PipeEnd::operator=(PipeEnd&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    write_now_enabled_ = other.write_now_enabled_;
    other.handle_ = -1;
    other.write_now_enabled_ = false;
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
  write_now_enabled_ = false;
}

namespace {

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// A write to an end made non-blocking (enable_write_now) that took nothing: waits until the
// pipe has room, or its reader has gone (the next write then fails).
[[nodiscard]] std::expected<void, std::string> wait_for_room(int fd) {
  pollfd wanted{fd, POLLOUT, 0};
  for (;;) {
    if (::poll(&wanted, 1, -1) >= 0) return {};
    if (errno != EINTR) return std::unexpected(system_text(errno));
  }
}

}  // namespace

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
    if (errno == EINTR) continue;
    if (!would_block(errno)) return std::unexpected(system_text(errno));
    if (auto room = wait_for_room(handle_); !room) return std::unexpected(std::move(room.error()));
  }
}

std::expected<void, std::string> PipeEnd::enable_write_now() {
  // Only this end's open file description changes: the child's end of the pipe stays blocking.
  const int flags = ::fcntl(handle_, F_GETFL);
  if (flags < 0) return std::unexpected(system_text(errno));
  if ((flags & O_NONBLOCK) == 0 && ::fcntl(handle_, F_SETFL, flags | O_NONBLOCK) != 0) {
    return std::unexpected(system_text(errno));
  }
  write_now_enabled_ = true;
  return {};
}

std::expected<std::size_t, std::string> PipeEnd::write_now(std::span<const char> bytes) {
  if (!write_now_enabled_ || bytes.empty()) return std::size_t{0};
  for (;;) {
    // Non-blocking: up to PIPE_BUF bytes go whole or not at all; more may go in part.
    const ssize_t n = ::write(handle_, bytes.data(), bytes.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (would_block(errno)) return std::size_t{0};
    return std::unexpected(system_text(errno));
  }
}

std::expected<void, std::string> PipeEnd::write_gathered(std::span<const std::string> pieces) {
  constexpr std::size_t kMostAtOnce = 64;  // well below IOV_MAX
  std::array<iovec, kMostAtOnce> parts{};
  std::size_t next = 0;    // the first piece not yet (wholly) written
  std::size_t offset = 0;  // bytes of pieces[next] already written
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
      if (!would_block(errno)) return std::unexpected(system_text(errno));
      if (auto room = wait_for_room(handle_); !room) return std::unexpected(std::move(room.error()));
      continue;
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
