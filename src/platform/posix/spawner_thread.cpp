#include "platform/posix/spawner_thread.hpp"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <thread>

#include "common/mutex.hpp"

namespace corvane::platform::posix {
namespace {

// The one thread every child is started from. It lives until the program ends, so that a
// child's parent-death signal fires only then; it is joined when the program exits.
class Spawner {
 public:
  static Spawner& instance() {
    static Spawner spawner;
    return spawner;
  }

  // Runs `work` on the spawner thread and waits for it.
  void run(const std::function<void()>& work) CORVANE_EXCLUDES(lock_) {
    MutexLock guard(lock_);
    const std::uint64_t ticket = ++queued_;
    jobs_.push_back(&work);
    changed_.notify_all();
    while (done_ < ticket) guard.wait(changed_);
  }

  ~Spawner() {
    {
      MutexLock guard(lock_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

 private:
  Spawner() : thread_([this] { serve(); }) {}

  void serve() CORVANE_EXCLUDES(lock_) {
    MutexLock guard(lock_);
    for (;;) {
      while (!stopping_ && jobs_.empty()) guard.wait(changed_);
      if (jobs_.empty()) return;
      const std::function<void()>* work = jobs_.front();
      jobs_.pop_front();
      guard.unlock();
      (*work)();
      guard.lock();
      ++done_;
      changed_.notify_all();
    }
  }

  Mutex lock_{LockRank::innermost};  // never held while a job runs
  std::condition_variable changed_;  // a job queued or done, or the spawner stopping
  std::deque<const std::function<void()>*> jobs_ CORVANE_GUARDED_BY(lock_);
  std::uint64_t queued_ CORVANE_GUARDED_BY(lock_) = 0;
  std::uint64_t done_ CORVANE_GUARDED_BY(lock_) = 0;
  bool stopping_ CORVANE_GUARDED_BY(lock_) = false;
  std::thread thread_;
};

}  // namespace

void run_on_spawner_thread(const std::function<void()>& work) { Spawner::instance().run(work); }

}  // namespace corvane::platform::posix
