// guard_holder: a running instance in a process of its own, for the tests of a later launch.
//   guard_holder NAME
// Takes the single-instance guard NAME and prints "first" (or "not first"), then one line
// "launch ARG|ARG|..." for each launch handed over to it, and runs until its standard input
// ends.
#include <fcntl.h>
#include <io.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <iostream>
#include <string>
#include <thread>

#include "common/mutex.hpp"
#include "platform/single_instance.hpp"

namespace {

using corvane::platform::ForwardedLaunch;
using corvane::platform::SingleInstance;

void say(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// The main thread's jobs, as a window's event loop would run them.
struct MainLoop {
  corvane::Mutex lock{corvane::LockRank::innermost};  // never held while a job runs
  std::condition_variable changed;
  std::deque<std::function<void()>> jobs CORVANE_GUARDED_BY(lock);
  bool ended CORVANE_GUARDED_BY(lock) = false;

  void post(std::function<void()> job) {
    const corvane::MutexLock guard(lock);
    jobs.push_back(std::move(job));
    changed.notify_all();
  }
  void end() {
    const corvane::MutexLock guard(lock);
    ended = true;
    changed.notify_all();
  }
  void run() {
    for (;;) {
      std::function<void()> job;
      {
        corvane::MutexLock guard(lock);
        while (!ended && jobs.empty()) guard.wait(changed);
        if (jobs.empty()) return;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      job();
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  ::_setmode(::_fileno(stdout), _O_BINARY);  // lines end in a line feed alone
  MainLoop loop;
  SingleInstance guard(argv[1]);
  const auto outcome = guard.acquire(
      {{argv[0]}, "C:\\"},
      [](const ForwardedLaunch& launch) {
        std::string line = "launch";
        for (const std::string& arg : launch.args) line += "|" + arg;
        say(line);
      },
      [&loop](std::function<void()> job) { loop.post(std::move(job)); });
  say(outcome == SingleInstance::Outcome::first ? "first" : "not first");
  std::thread input([&loop] {
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    loop.end();
  });
  loop.run();
  input.join();
  guard.release();
  return 0;
}
