// The lock order that debug builds check at every lock.
#include "common/mutex.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

namespace corvane {
namespace {

#ifdef NDEBUG
constexpr bool kChecked = false;
#else
constexpr bool kChecked = true;
#endif

class LockOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kChecked) GTEST_SKIP() << "the lock order is checked in debug builds only";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
  Mutex sessions{LockRank::bridge_sessions};
  Mutex part{LockRank::session_part};
  Mutex other_part{LockRank::session_part};
  Mutex channel{LockRank::channel};
  Mutex innermost{LockRank::innermost};
};

TEST_F(LockOrder, LocksTakenOutermostFirstAreAllowedAgainAndAgain) {
  for (int round = 0; round < 3; ++round) {
    MutexLock a(sessions);
    MutexLock b(part);
    MutexLock c(channel);
    innermost.lock();
    innermost.unlock();
  }
  // Each on its own, in any order, once the others are let go.
  { MutexLock c(channel); }
  { MutexLock a(sessions); }
  // A lock let go for a while and taken again keeps its place.
  MutexLock a(sessions);
  MutexLock b(part);
  b.unlock();
  { MutexLock other(other_part); }
  b.lock();
  MutexLock c(channel);
}

TEST_F(LockOrder, AWaitKeepsTheLockHeldAndTheOrderWhole) {
  std::condition_variable changed;
  bool ready = false;
  std::thread notifier([&] {
    MutexLock guard(channel);
    ready = true;
    changed.notify_all();
  });
  {
    MutexLock b(part);
    MutexLock c(channel);
    while (!ready) c.wait(changed);
  }
  notifier.join();
  MutexLock a(sessions);  // nothing is left counted as held
}

TEST_F(LockOrder, ALockTakenOutOfOrderStopsTheProgramNamingBothRanks) {
  EXPECT_DEATH(
      {
        MutexLock c(channel);
        MutexLock a(sessions);
      },
      "lock order broken: a lock of rank 1 taken while one of rank 3 is held");
  EXPECT_DEATH(
      {
        MutexLock b(part);
        MutexLock b2(other_part);  // two of one rank are never held together
      },
      "rank 2 taken while one of rank 2 is held");
  EXPECT_DEATH(
      {
        MutexLock i(innermost);
        MutexLock c(channel);  // nothing is taken under a platform lock
      },
      "rank 3 taken while one of rank 4 is held");
  EXPECT_DEATH(
      {
        MutexLock a(sessions);
        MutexLock c(channel);
        MutexLock b(part);  // below the outermost, but under a channel lock
      },
      "rank 2 taken while one of rank 3 is held");
}

}  // namespace
}  // namespace corvane
