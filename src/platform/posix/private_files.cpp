#include "platform/private_files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/file_replace.hpp"
#include "platform/files.hpp"
#include "platform/posix/file_io.hpp"

namespace corvane::platform {
namespace {

std::unexpected<std::error_code> failure(std::errc code) { return std::unexpected(std::make_error_code(code)); }

// A folder on the way that is a file is the same as nothing there.
std::error_code missing_or(std::error_code error) {
  if (error.value() == ENOTDIR) return std::make_error_code(std::errc::no_such_file_or_directory);
  return error;
}

}  // namespace

std::expected<std::string, std::error_code> read_private_file(const std::filesystem::path& file, std::size_t limit) {
  if (posix::holds_nul(file)) return failure(std::errc::no_such_file_or_directory);
  const posix::Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) {
    if (errno == ELOOP) return failure(std::errc::invalid_argument);  // a link at the name
    return std::unexpected(missing_or(posix::last_error()));
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(posix::last_error());
  if (!S_ISREG(info.st_mode)) return failure(std::errc::invalid_argument);
  return posix::read_up_to(fd.get(), limit);
}

std::expected<void, std::error_code> create_private_folder(const std::filesystem::path& folder) {
  // Walk down from the first missing component so that every folder made here gets 0700.
  std::vector<std::filesystem::path> missing;
  for (auto at = folder; !at.empty(); at = at.parent_path()) {
    struct stat info {};
    if (::stat(at.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return failure(std::errc::not_a_directory);
      break;
    }
    if (errno != ENOENT) return std::unexpected(posix::last_error());
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0) {
      if (errno != EEXIST) return std::unexpected(posix::last_error());
      continue;  // made meanwhile by someone else: leave its mode alone
    }
    if (::chmod(it->c_str(), 0700) != 0) return std::unexpected(posix::last_error());
  }
  return {};
}

std::expected<void, std::error_code> make_private_folder(const std::filesystem::path& folder) {
  if (auto made = create_private_folder(folder); !made) return made;
  const posix::Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(posix::last_error());
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(posix::last_error());
  if (info.st_uid != ::geteuid()) return failure(std::errc::permission_denied);
  if ((info.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0) return std::unexpected(posix::last_error());
  return {};
}

void keep_new_files_private() {
  const mode_t started = ::umask(077);
  posix::remember_started_file_mask(started);
}

void give_child_the_started_file_mask() noexcept {
  if (const int started = posix::started_file_mask(); started >= 0) ::umask(static_cast<mode_t>(started));
}

std::expected<void, std::error_code> write_private_file(const std::filesystem::path& target, std::string_view bytes,
                                                        const PrivateWrite& options) {
  if (posix::holds_nul(target)) return failure(std::errc::invalid_argument);
  std::filesystem::path name;
  auto created = posix::create_temporary_beside(target, name);
  if (!created) return std::unexpected(missing_or(created.error()));
  posix::Descriptor fd(*created);
  const auto abandon = [&name](std::error_code error) {
    (void)posix::unlink_file(name);  // one left behind is swept as a leftover
    return std::unexpected(error);
  };
  // mkostemps makes 0600 already; say so on the file itself, whatever the umask.
  if (::fchmod(fd.get(), 0600) != 0) return abandon(posix::last_error());
  if (auto written = posix::write_all(fd.get(), bytes); !written) return abandon(written.error());
  if (options.flush && ::fsync(fd.get()) != 0) return abandon(posix::last_error());
  if (fd.close() != 0) return abandon(posix::last_error());
  if (::rename(name.c_str(), target.c_str()) != 0) return abandon(posix::last_error());
  return {};
}

std::expected<void, std::error_code> remove_private_file(const std::filesystem::path& file) {
  auto removed = posix::unlink_file(file);
  if (!removed) {
    if (removed.error().value() == ENOTDIR) return {};
    return std::unexpected(removed.error());
  }
  return {};
}

void remove_private_leftovers(const std::filesystem::path& target) {
  const auto written_before = std::chrono::system_clock::now() - private_leftover_age;
  for (const std::filesystem::path& path : leftover_temporaries_of(target)) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
    const auto written =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    if (written < written_before) (void)posix::unlink_file(path);  // else tried at the next sweep
  }
}

FolderLock::~FolderLock() {
  if (held_ != kNone) ::close(static_cast<int>(held_));  // lets the flock go
}

std::expected<FolderLock, std::error_code> lock_private_folder(const std::filesystem::path& folder) {
  if (posix::holds_nul(folder)) return failure(std::errc::no_such_file_or_directory);
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(posix::last_error());
  FolderLock lock(fd);
  // A flock belongs to the open folder, so threads of one process keep each other out too.
  const auto give_up = std::chrono::steady_clock::now() + private_lock_wait;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return std::unexpected(posix::last_error());
    if (std::chrono::steady_clock::now() >= give_up) return failure(std::errc::timed_out);
    std::this_thread::sleep_for(private_lock_retry);
  }
  return lock;
}

}  // namespace corvane::platform
