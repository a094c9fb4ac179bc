#include "platform/posix/proc_scan.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/process.hpp"

namespace corvane::platform {
namespace posix {
namespace {

// The pipe a /proc fd link names ("pipe:[123]"), if it is one.
std::optional<ino_t> linked_pipe(const char* link) {
  char target[64];
  const ssize_t length = ::readlink(link, target, sizeof target - 1);
  if (length <= 6) return std::nullopt;
  target[length] = '\0';
  if (std::strncmp(target, "pipe:[", 6) != 0) return std::nullopt;
  return static_cast<ino_t>(std::strtoull(target + 6, nullptr, 10));
}

// Whether the process's starting environment holds one of `marks` (whole "NAME=value"
// entries). Reads at most about 1 MiB of it.
bool carries_mark(const std::string& proc_dir, const std::vector<std::string>& marks) {
  if (marks.empty()) return false;
  const int fd = ::open((proc_dir + "/environ").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  std::string entries(1, '\0');
  char chunk[16384];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || entries.size() > (1u << 20)) break;
    entries.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  entries.push_back('\0');
  for (const std::string& mark : marks) {
    if (!mark.empty() && entries.find('\0' + mark + '\0') != std::string::npos) return true;
  }
  return false;
}

}  // namespace

std::optional<ino_t> pipe_inode(int fd) {
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) return std::nullopt;
  return info.st_ino;
}

void kill_descendants(const std::vector<unsigned long>& pipes, const std::vector<std::string>& marks) {
  if (pipes.empty() && marks.empty()) return;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || pid <= 0 || pid == self) continue;
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0u));
    if (handle < 0) continue;
    const std::string dir = "/proc/" + std::string(entry->d_name);
    const std::string fds = dir + "/fd";
    bool holds = carries_mark(dir, marks);
    if (DIR* listing = holds ? nullptr : ::opendir(fds.c_str())) {
      while (const dirent* fd = ::readdir(listing)) {
        if (fd->d_name[0] == '.') continue;
        const auto inode = linked_pipe((fds + "/" + fd->d_name).c_str());
        if (inode && std::find(pipes.begin(), pipes.end(), static_cast<unsigned long>(*inode)) != pipes.end()) {
          holds = true;
          break;
        }
      }
      ::closedir(listing);
    }
    if (holds) (void)::syscall(SYS_pidfd_send_signal, handle, SIGKILL, nullptr, 0u);
    ::close(handle);
  }
  ::closedir(proc);
}

}  // namespace posix

void end_pipe_holders(const ChildPipes& pipes) {
  std::vector<std::string> marks;
  if (!pipes.mark.empty()) marks.push_back(pipes.mark);
  posix::kill_descendants(pipes.ids, marks);
}

}  // namespace corvane::platform
