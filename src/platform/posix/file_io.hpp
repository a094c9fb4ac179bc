#pragma once
// The descriptor-level pieces every file function here is built from.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/files.hpp"

namespace corvane::platform::posix {

// Owns one open descriptor (or none, when given a negative one).
class Descriptor {
 public:
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { close(); }
  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }
  // Closes now, so that a late write error reported by close is seen; 0 or -1 with errno.
  // Linux frees the descriptor even when close fails, so it is never retried.
  int close() noexcept;

 private:
  int fd_;
};

// A path that holds a NUL names, to the system, only what comes before it: such a path names
// nothing at all here.
inline bool holds_nul(const std::filesystem::path& path) { return path.native().find('\0') != std::string::npos; }

// errno as an error code.
std::error_code last_error();

// Writes all of `bytes`, retrying on EINTR; a write that takes nothing is an I/O error.
[[nodiscard]] std::expected<void, std::error_code> write_all(int fd, std::string_view bytes);

// Everything an open descriptor still gives, but no more than `limit` bytes: a longer content
// fails with std::errc::file_too_large. A descriptor opened without blocking that has nothing
// to give counts as at its end.
[[nodiscard]] std::expected<std::string, std::error_code> read_up_to(int fd, std::size_t limit);

// A new temporary file beside `target`, named by the one rule of file_replace.hpp and created
// exclusively with mode 0600 (nothing already there, a link least of all, is ever opened).
// `name` receives its path; the result is its descriptor, open for writing.
[[nodiscard]] std::expected<int, std::error_code> create_temporary_beside(const std::filesystem::path& target,
                                                                          std::filesystem::path& name);

// Removes one file (never a folder); a missing one is its own outcome, not an error.
[[nodiscard]] std::expected<Removal, std::error_code> unlink_file(const std::filesystem::path& path);

// The file creation mask the program was started with, once keep_new_files_private has
// narrowed its own (so that children get it back); -1 while it has not.
void remember_started_file_mask(unsigned mask);
int started_file_mask();

}  // namespace corvane::platform::posix
