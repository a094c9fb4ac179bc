#include "platform/posix/child_registry.hpp"

#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <map>
#include <string>
#include <vector>

#include "common/mutex.hpp"
#include "platform/posix/proc_scan.hpp"

namespace corvane::platform {
namespace posix {
namespace {

// An entry goes only when its child is
// reaped, under this lock, so a pid found here is still that child's.
struct LiveChildren {
  Mutex lock{LockRank::innermost};  // held for signals and reaping, never for a blocking wait
  std::map<pid_t, ChildPipes> children CORVANE_GUARDED_BY(lock);

  static LiveChildren& instance() {
    static LiveChildren* live = new LiveChildren;  // used until the very end: never destroyed
    return *live;
  }
};

}  // namespace

void register_child(pid_t pid, ChildPipes pipes) {
  LiveChildren& live = LiveChildren::instance();
  MutexLock guard(live.lock);
  live.children[pid] = std::move(pipes);
}

void forget_child(pid_t pid) {
  LiveChildren& live = LiveChildren::instance();
  MutexLock guard(live.lock);
  live.children.erase(pid);
}

int reap_child(pid_t pid) {
  LiveChildren& live = LiveChildren::instance();
  MutexLock guard(live.lock);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  live.children.erase(pid);
  return status;
}

}  // namespace posix

void end_all_children() {
  std::vector<unsigned long> pipes;
  std::vector<std::string> marks;
  {
    posix::LiveChildren& live = posix::LiveChildren::instance();
    MutexLock guard(live.lock);
    for (const auto& [pid, held] : live.children) {
      (void)::kill(-pid, SIGKILL);
      pipes.insert(pipes.end(), held.ids.begin(), held.ids.end());
      if (!held.mark.empty()) marks.push_back(held.mark);
    }
  }
  posix::kill_descendants(pipes, marks);
}

}  // namespace corvane::platform
