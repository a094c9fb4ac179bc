#pragma once
// What the guards of single_instance.hpp do alike on every system: reading a forwarded launch
// and its answer off a connection, and handing a launch to the main thread. Each system's
// guard brings only its reads and writes.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "platform/single_instance.hpp"

namespace corvane::platform {

// Reads what has come into `buffer`, waiting for it as the connection's deadline allows: the
// number of bytes read, 0 at the end, nullopt when the read failed, timed out or was stopped.
using ReadSome = std::function<std::optional<std::size_t>(std::span<char> buffer)>;

// The launch a later instance sent: its first line, when that line ends within `max_message`
// bytes and holds a launch; nullopt otherwise or when the connection ends first.
std::optional<ForwardedLaunch> receive_launch(const ReadSome& read_some, std::size_t max_message);

// Whether the running instance answered that it has taken the launch.
bool receive_taken(const ReadSome& read_some);

// Hands launches to the main thread and waits until it has taken each one.
class LaunchHandoff {
 public:
  // Posts `on_second(launch)` to the main thread; true once it has run there, false when
  // `deadline` passed or stop() was called first.
  bool hand_over(ForwardedLaunch launch, const SingleInstance::OnSecondInstance& on_second,
                 const SingleInstance::PostToMain& post, std::chrono::steady_clock::time_point deadline);
  // Ends every wait in hand_over, now and later. Again: nothing.
  void stop();

 private:
  // Shared with the jobs handed to the main thread, which may run after the guard is gone.
  struct State {
    std::mutex mutex;  // guards `stopping` and each job's `taken` flag
    std::condition_variable changed;
    bool stopping = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace corvane::platform
