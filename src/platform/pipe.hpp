#pragma once
// One end of an anonymous pipe, owned. Reads and writes retry on EINTR; a write to a pipe
// whose reader has gone fails with an error instead of raising SIGPIPE (see
// ignore_broken_pipe_signal in process.hpp, which every spawn calls). On Windows the end is a
// HANDLE, and a pipe whose writer has gone reads as end of file.
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace corvane::platform {

#ifdef _WIN32
using NativeHandle = void*;  // a HANDLE
inline constexpr NativeHandle kNoHandle = nullptr;
#else
using NativeHandle = int;  // a descriptor
inline constexpr NativeHandle kNoHandle = -1;
#endif

class PipeEnd {
 public:
  PipeEnd() = default;
  explicit PipeEnd(NativeHandle handle) noexcept : handle_(handle) {}
  PipeEnd(PipeEnd&& other) noexcept;
  PipeEnd& operator=(PipeEnd&& other) noexcept;
  PipeEnd(const PipeEnd&) = delete;
  PipeEnd& operator=(const PipeEnd&) = delete;
  ~PipeEnd();

  bool is_open() const noexcept { return handle_ != kNoHandle; }
  NativeHandle native_handle() const noexcept { return handle_; }

  // Reads what is there, blocking until at least one byte or end of file. 0 means end of
  // file. The error is the system's text.
  [[nodiscard]] std::expected<std::size_t, std::string> read_some(std::span<char> buffer);

  // Whether bytes wait to be read now (so that read_some returns at once); false when none
  // do or it cannot tell.
  bool has_bytes_waiting() const noexcept;

  // Writes part of `bytes`, blocking until the pipe takes at least one byte. Returns how many
  // it took (never 0 on success).
  [[nodiscard]] std::expected<std::size_t, std::string> write_some(std::span<const char> bytes);

  // Writes all of `bytes`, issuing further writes for the rest.
  [[nodiscard]] std::expected<void, std::string> write_all(std::span<const char> bytes);

  // Lets write_now write. On POSIX the end becomes non-blocking (the blocking writes above
  // then wait for room themselves); on Windows nothing changes, and write_now writes nothing.
  [[nodiscard]] std::expected<void, std::string> enable_write_now();

  // Writes as much of `bytes` as the pipe takes at once, without waiting for room, whatever
  // the pipe's size now (its reader may have changed it): how many bytes it took; 0 when the
  // pipe is full, or write_now is not enabled or cannot be on this system.
  [[nodiscard]] std::expected<std::size_t, std::string> write_now(std::span<const char> bytes);

  // Writes all of `pieces` in order, as if they were one buffer, gathering as many as the
  // system takes in one call (writev here), so that a batch of lines costs one write.
  [[nodiscard]] std::expected<void, std::string> write_gathered(std::span<const std::string> pieces);

  void close() noexcept;

 private:
  NativeHandle handle_ = kNoHandle;
  bool write_now_enabled_ = false;
};

// The two ends of a new pipe; neither is inherited by children started later.
struct Pipe {
  PipeEnd read;
  PipeEnd write;
};
[[nodiscard]] std::expected<Pipe, std::string> make_pipe();

}  // namespace corvane::platform
