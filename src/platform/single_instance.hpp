#pragma once
// One running instance per user and program. The first launch becomes the running instance;
// a later launch hands its arguments and working directory to it, waits until the running
// instance has taken them, and then ends. Only a peer of the same user is heard, and a
// forwarded launch is at most `max_message` bytes on the wire.
//
// The running instance hears later launches on threads of its own, several peers at once,
// each with a deadline of its own, and hands each launch to the program's main thread through
// `post`; the later launch gets its answer once the callback has run there. Until the main
// thread runs posted jobs (its event loop), later launches wait for at most `answer_wait`.
//
// Who is the running instance is decided by a lock alone: a later launch that finds it held
// never runs as a second instance. It tries again until the running instance takes the
// launch, or the lock is let go (then it is the running instance), or `forward_limit` passes
// (then it ends without running).
//
// POSIX: a lock file and a Unix socket in the user's runtime folder. Windows: a named mutex
// and a named pipe, both named after the user and open to that user alone.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

struct SingleInstanceLimits {
  std::size_t max_message = 64 * 1024;
  std::chrono::milliseconds connect_retry{1000};   // while the running instance is still starting
  std::chrono::milliseconds launch_wait{2000};     // for a connected peer to send its launch
  std::chrono::milliseconds answer_wait{10000};    // for the running instance to take a launch
  std::chrono::milliseconds forward_limit{30000};  // for a later launch, over all its tries
  std::chrono::milliseconds retry_pause{100};      // between those tries
  // What a later launch waits for an answer on top of launch_wait and answer_wait, so that
  // it gives up only after the running instance has (and a launch it gave up on never runs).
  std::chrono::milliseconds answer_margin{1000};
  std::size_t max_peers = 16;  // peers the running instance hears at once
};

struct ForwardedLaunch {
  std::vector<std::string> args;  // program path first
  std::string cwd;
  bool operator==(const ForwardedLaunch&) const = default;
};

class SingleInstance {
 public:
  // Runs on the main thread, once for each later launch.
  using OnSecondInstance = std::function<void(const ForwardedLaunch& launch)>;
  // Runs `job` on the main thread; called from the guard's own thread.
  using PostToMain = std::function<void(std::function<void()> job)>;

  enum class Outcome {
    first,       // this is the running instance
    forwarded,   // the running instance has taken this launch: end this one
    unguarded,   // no guard can be had here (no runtime folder, say): run without it
    unanswered,  // another instance runs but did not take this launch in time: end this one
  };

  // `name` tells the program apart from others of the same user (its application identifier).
  explicit SingleInstance(std::string name, SingleInstanceLimits limits = {});
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Becomes the running instance, or forwards `launch` to the one that is. Once.
  Outcome acquire(const ForwardedLaunch& launch, OnSecondInstance on_second, PostToMain post);

  // Stops hearing later launches and lets the guard go (before a restart starts the next
  // instance). A launch being taken at that moment gets no answer.
  void release();

 private:
  struct Guard;      // the system's objects
  struct GuardEnd {  // stops the guard's thread and lets the system's objects go
    void operator()(Guard* guard) const;
  };
  std::string name_;
  SingleInstanceLimits limits_;
  std::unique_ptr<Guard, GuardEnd> guard_;
};

// The words between two instances, the same on every system: one JSON line
// {"args": [...], "cwd": "..."}, answered by kLaunchTaken once the launch was taken.
inline constexpr std::string_view kLaunchTaken = "taken\n";
std::string launch_message(const ForwardedLaunch& launch);
// The launch in the first line of `received`; nullopt when it is not one.
std::optional<ForwardedLaunch> parse_launch_message(std::string_view received);

}  // namespace corvane::platform
