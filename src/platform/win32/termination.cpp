#include "platform/termination.hpp"

#include <windows.h>

#include <condition_variable>
#include <stdexcept>

#include "common/mutex.hpp"

namespace corvane::platform {
namespace {

struct Watching {
  std::function<void()> on_request;
  bool requested = false;  // guarded by active_lock
};

// The one live watch. The console's control handler runs on a thread that the system starts
// for each event; the watch is not destroyed while such a thread runs its request.
Mutex active_lock{LockRank::innermost};  // never held while the request runs
std::condition_variable request_ran;     // a handler finished running the request
Watching* active CORVANE_GUARDED_BY(active_lock) = nullptr;
int running CORVANE_GUARDED_BY(active_lock) = 0;  // handlers running the request now

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: break;
    default: return FALSE;
  }
  Watching* watching = nullptr;
  {
    MutexLock lock(active_lock);
    if (active != nullptr && !active->requested) {
      active->requested = true;
      watching = active;
      ++running;
    } else {
      // A later event ends the program only once the first one's request has run.
      while (running > 0) lock.wait(request_ran);
    }
  }
  if (watching != nullptr) {
    watching->on_request();
    const MutexLock lock(active_lock);
    --running;
    request_ran.notify_all();
  }
  // Not handled: the system's own handler then ends the program as the event asks.
  return FALSE;
}

}  // namespace

struct TerminationWatch::State {
  Watching watching;
};

TerminationWatch::TerminationWatch(std::function<void()> on_request) : state_(new State{{std::move(on_request)}}) {
  {
    const MutexLock lock(active_lock);
    active = &state_->watching;
  }
  if (!::SetConsoleCtrlHandler(on_console_event, TRUE)) {
    {
      const MutexLock lock(active_lock);
      active = nullptr;
    }
    delete state_;
    throw std::runtime_error("cannot watch for termination requests");
  }
}

TerminationWatch::~TerminationWatch() {
  ::SetConsoleCtrlHandler(on_console_event, FALSE);
  {
    MutexLock lock(active_lock);
    if (active == &state_->watching) active = nullptr;
    while (running > 0) lock.wait(request_ran);
  }
  delete state_;
}

}  // namespace corvane::platform
