#pragma once
// Requests from the user or the system to end the program: here SIGTERM, SIGINT, SIGQUIT and
// SIGHUP (a session manager, Ctrl+C, Ctrl+\, a closed terminal or logout); on Windows a
// console's Ctrl+C, close and logoff events.
#include <functional>

#ifndef _WIN32
#include <signal.h>
#endif

namespace corvane::platform {

// While one lives, such a request no longer ends the program by itself: `on_request` runs
// once, on a thread of the watch's own, and then the program ends as the request asked (here
// by the same signal, with its default action). Create it before any other thread, so that
// every thread leaves the requests to it. A program with a main loop of its own that must
// end through that loop uses the loop's own signal sources instead.
class TerminationWatch {
 public:
  explicit TerminationWatch(std::function<void()> on_request);
  TerminationWatch(const TerminationWatch&) = delete;
  TerminationWatch& operator=(const TerminationWatch&) = delete;
  // Stops watching; requests end the program by themselves again.
  ~TerminationWatch();

 private:
  struct State;
  State* state_;
};

#ifndef _WIN32
// The signals that ask the program to end, as above.
inline constexpr int termination_signals[] = {SIGTERM, SIGINT, SIGQUIT, SIGHUP};

// Ends the program by `signal` with its default action (SIGQUIT dumps core where the system
// keeps cores), as if nothing had caught it; for a program that has finished what the request
// made it do.
[[noreturn]] void end_by_signal(int signal);
#endif

}  // namespace corvane::platform
