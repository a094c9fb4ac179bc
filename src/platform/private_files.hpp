#pragma once
// Small files that only the current user may read, in a folder that other programs of the
// user can reach (and plant things in): folders are made 0700 and files 0600, whatever the
// umask; nothing at one of these names is followed if it is a link, and nothing but a regular
// file is read. Each call reads or writes one file whole.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace corvane::platform {

// The files kept here hold a few dozen bytes; anything larger is not one of them.
inline constexpr std::size_t private_file_limit = 64 * 1024;
// A writer renames its temporary moments after making it: one last written longer ago than
// this was left by a writer that crashed, and no live writer will rename it.
inline constexpr std::chrono::minutes private_leftover_age{10};
// How long lock_private_folder waits for another holder to let go.
inline constexpr std::chrono::milliseconds private_lock_wait{2000};
// Where the lock cannot be waited for (a file lock), how often it is tried again meanwhile.
inline constexpr std::chrono::milliseconds private_lock_retry{2};

// The whole file as bytes. Opened without following a link at its name and without
// blocking, so a FIFO or device planted there is refused at once. Errors:
//   std::errc::no_such_file_or_directory  nothing there, or a folder on the way is a file;
//   std::errc::invalid_argument           a link, folder, FIFO, device or socket at the name;
//   std::errc::file_too_large             more than `limit` bytes;
//   anything else                         the system's error.
[[nodiscard]] std::expected<std::string, std::error_code> read_private_file(const std::filesystem::path& file,
                                                                            std::size_t limit = private_file_limit);

// Creates `folder` and its missing parents, each one made here with mode 0700.
[[nodiscard]] std::expected<void, std::error_code> create_private_folder(const std::filesystem::path& folder);

// As create_private_folder, and an existing `folder` of this user (not a link) becomes 0700 as
// well, so that what an earlier version left open in it is out of others' reach. Nothing more
// on Windows.
[[nodiscard]] std::expected<void, std::error_code> make_private_folder(const std::filesystem::path& folder);

// From here on, whatever this process makes (files and folders, also those of libraries that
// ask for wider modes, such as the web view's stores) is open to the user alone: the file
// creation mask becomes 077. Children started through process.hpp get back the mask the
// program was started with. Call it first thing, before any thread. Nothing on Windows, where
// new files take the access of their folder.
void keep_new_files_private();
// For a child that is started otherwise (by a library), between its fork and its exec: gives
// it back the mask the program was started with. Safe there; nothing before
// keep_new_files_private, and nothing on Windows.
void give_child_the_started_file_mask() noexcept;

struct PrivateWrite {
  bool flush = false;  // the content reaches the disk before it takes the target's place
};

// Writes `bytes` as `target` in one step. They go to a new temporary file beside it (named and
// created by the one rule of file_replace.hpp) with mode 0600, which then takes the target's
// place, replacing whatever file or link is there. Concurrent writers never share a temporary.
// On every path the temporary is gone afterwards; on failure `target` is as it was.
[[nodiscard]] std::expected<void, std::error_code> write_private_file(const std::filesystem::path& target,
                                                                      std::string_view bytes,
                                                                      const PrivateWrite& options = {});

// Removes a file (never a folder). A file that does not exist, or whose folder is a file,
// counts as removed.
[[nodiscard]] std::expected<void, std::error_code> remove_private_file(const std::filesystem::path& file);

// Removes, as far as it can, temporaries of `target` that a crashed writer left behind (see
// is_temporary_name_of), and the one shared "<target>.tmp" of earlier versions: only files
// last written more than private_leftover_age ago, so that a temporary that another process
// is writing right now, about to take the target's place, stays. Failures are ignored.
void remove_private_leftovers(const std::filesystem::path& target);

// An exclusive lock on a folder among the processes (and threads) that take it, for a step
// that reads a file and then decides whether to replace it. Advisory: it keeps out only those
// that take it too. Held until its owner goes.
class FolderLock {
 public:
  FolderLock(FolderLock&& other) noexcept : held_(other.held_) { other.held_ = kNone; }
  FolderLock& operator=(FolderLock&&) = delete;
  FolderLock(const FolderLock&) = delete;
  ~FolderLock();

 private:
  friend std::expected<FolderLock, std::error_code> lock_private_folder(const std::filesystem::path& folder);
  static constexpr std::intptr_t kNone = -1;
  explicit FolderLock(std::intptr_t held) : held_(held) {}
  std::intptr_t held_;  // the system's object: a descriptor here, a mutex handle on Windows
};

// Takes the lock of an existing `folder`, waiting up to private_lock_wait for it; fails with
// std::errc::timed_out when it is held that long, or with the system's error.
[[nodiscard]] std::expected<FolderLock, std::error_code> lock_private_folder(const std::filesystem::path& folder);

}  // namespace corvane::platform
