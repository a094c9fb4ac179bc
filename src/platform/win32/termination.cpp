#include "platform/termination.hpp"

#include <windows.h>

#include <mutex>
#include <stdexcept>

namespace corvane::platform {
namespace {

struct Watching {
  std::function<void()> on_request;
  bool requested = false;  // guarded by active_lock
};

// The one live watch. The console's control handler runs on a thread that the system starts
// for each event; this lock keeps the watch alive while that thread uses it.
std::mutex active_lock;  // guards active and what it points to
Watching* active = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  {
    const std::lock_guard guard(active_lock);
    if (active != nullptr && !active->requested) {
      active->requested = true;
      active->on_request();
    }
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
    const std::lock_guard guard(active_lock);
    active = &state_->watching;
  }
  if (!::SetConsoleCtrlHandler(on_console_event, TRUE)) {
    const std::lock_guard guard(active_lock);
    active = nullptr;
    delete state_;
    throw std::runtime_error("cannot watch for termination requests");
  }
}

TerminationWatch::~TerminationWatch() {
  ::SetConsoleCtrlHandler(on_console_event, FALSE);
  {
    const std::lock_guard guard(active_lock);
    if (active == &state_->watching) active = nullptr;
  }
  delete state_;
}

}  // namespace corvane::platform
