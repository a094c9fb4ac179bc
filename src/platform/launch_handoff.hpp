#pragma once
// What the guards of single_instance.hpp do alike on every system: reading a forwarded launch
// and its answer off a connection, and handing a launch to the main thread. Each system's
// guard brings only its reads and writes.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "common/mutex.hpp"
#include "platform/single_instance.hpp"

namespace corvane::platform {

// Reads what has come into `buffer`, waiting for it as the connection's deadline allows: the
// number of bytes read, 0 at the end, nullopt when the read failed, timed out or was stopped.
using ReadSome = std::function<std::optional<std::size_t>(std::span<char> buffer)>;

// The launch a later instance sent: its first line, when that line ends within `max_message`
// bytes and holds a launch; nullopt otherwise or when the connection ends first.
std::optional<ForwardedLaunch> receive_launch(const ReadSome& read_some, std::size_t max_message);

// Whether the running instance answered that it has taken the launch.
[[nodiscard]] bool receive_taken(const ReadSome& read_some);

// The limits by which a later launch forwards itself: its wait for the answer covers the
// running instance's wait for the launch, its wait for the main thread and a margin.
SingleInstanceLimits forwarding_limits(const SingleInstanceLimits& limits);

// What one try at the guard's lock (the lock file, the named mutex) found.
enum class LockTry {
  taken,        // the lock is this launch's: it is the running instance
  held,         // another instance holds it
  unavailable,  // no lock can be had here
};

// What a launch does where no lock can be had.
enum class WithoutLock {
  run_unguarded,
  forward_once,  // hands itself to an instance that listens all the same, else runs unguarded
};

// Tries the lock; while another instance holds it, hands the launch over with `forward` (true
// once the running instance took it) and, pausing `retry_pause` between tries, tries both again
// until `forward_limit` has passed. Nothing once the lock is taken (this is the running
// instance); otherwise how this launch ends: forwarded, unanswered, or unguarded.
std::optional<SingleInstance::Outcome> claim_guard(const SingleInstanceLimits& limits,
                                                   const std::function<LockTry()>& try_lock,
                                                   const std::function<bool()>& forward, WithoutLock without_lock);

// Hands launches to the main thread and waits until it has taken each one.
class LaunchHandoff {
 public:
  // Posts `on_second(launch)` to the main thread; true once it has run there, false when
  // `deadline` passed before it began (it then never runs, so that a launch that tries again
  // is not taken twice) or stop() was called first.
  [[nodiscard]] bool hand_over(ForwardedLaunch launch, const SingleInstance::OnSecondInstance& on_second,
                               const SingleInstance::PostToMain& post, std::chrono::steady_clock::time_point deadline);
  // Ends every wait in hand_over, now and later. Again: nothing.
  void stop();

 private:
  // Shared with the jobs handed to the main thread, which may run after the guard is gone.
  struct State {
    Mutex mutex{LockRank::innermost};  // guards `stopping` and each job's flags
    std::condition_variable changed;
    bool stopping CORVANE_GUARDED_BY(mutex) = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The threads that serve connected peers, at most `limit` at once; each ends by itself once
// its peer is served. Joined as they end and, all of them, when the set goes.
class PeerThreads {
 public:
  explicit PeerThreads(std::size_t limit) : limit_(limit) {}
  PeerThreads(const PeerThreads&) = delete;
  PeerThreads& operator=(const PeerThreads&) = delete;
  ~PeerThreads();
  // Runs `serve` on a thread of its own; false (and `serve` is dropped) when `limit` threads
  // are serving already or no thread can be started.
  [[nodiscard]] bool start(std::move_only_function<void()> serve);

 private:
  struct Peer {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void join_ended();
  std::size_t limit_;
  std::vector<Peer> peers_;
};

}  // namespace corvane::platform
