#include "platform/termination.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

namespace corvane::platform {
namespace {

sigset_t request_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : termination_signals) sigaddset(&set, sig);
  return set;
}

}  // namespace

struct TerminationWatch::State {
  sigset_t previous{};
  int signals = -1;  // signalfd for the requests
  int stop = -1;     // eventfd: the watch is being destroyed
  std::thread thread;
};

TerminationWatch::TerminationWatch(std::function<void()> on_request) : state_(new State) {
  const sigset_t set = request_set();
  // Blocked here and so in every thread started after: the requests wait in the signalfd.
  pthread_sigmask(SIG_BLOCK, &set, &state_->previous);
  state_->signals = ::signalfd(-1, &set, SFD_CLOEXEC);
  state_->stop = ::eventfd(0, EFD_CLOEXEC);
  if (state_->signals < 0 || state_->stop < 0) {
    if (state_->signals >= 0) ::close(state_->signals);
    if (state_->stop >= 0) ::close(state_->stop);
    pthread_sigmask(SIG_SETMASK, &state_->previous, nullptr);
    delete state_;
    throw std::runtime_error("cannot watch for termination requests");
  }
  state_->thread = std::thread([state = state_, on_request = std::move(on_request)] {
    pollfd watched[2] = {{state->signals, POLLIN, 0}, {state->stop, POLLIN, 0}};
    for (;;) {
      if (::poll(watched, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (watched[1].revents != 0) return;
      signalfd_siginfo info{};
      if (::read(state->signals, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
      on_request();
      end_by_signal(static_cast<int>(info.ssi_signo));  // as the request asked
    }
  });
}

void end_by_signal(int signal) {
  struct sigaction initial {};
  initial.sa_handler = SIG_DFL;
  ::sigaction(signal, &initial, nullptr);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  // Sent to the process, and taken by this thread once unblocked here: now, whichever
  // threads block it.
  ::kill(::getpid(), signal);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  ::_exit(128 + signal);  // should the signal not end the program
}

TerminationWatch::~TerminationWatch() {
  const std::uint64_t one = 1;
  (void)::write(state_->stop, &one, sizeof one);
  state_->thread.join();
  ::close(state_->signals);
  ::close(state_->stop);
  pthread_sigmask(SIG_SETMASK, &state_->previous, nullptr);
  delete state_;
}

}  // namespace corvane::platform
