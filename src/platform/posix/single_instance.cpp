// The guard on POSIX: whoever holds an flock on "<name>.lock" in the user's runtime folder is
// the running instance, and listens on "<name>.sock" beside it.
#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/environment.hpp"
#include "platform/launch_handoff.hpp"

namespace corvane::platform {

namespace {

using Clock = std::chrono::steady_clock;

// One owned file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// $XDG_RUNTIME_DIR; without it, where GLib programs keep runtime files then (the cache
// folder), made if missing.
// An environment folder only when it is an absolute path: a relative one would put the guard's
// socket wherever the program happens to be started, as the XDG rule says to ignore it.
std::optional<std::filesystem::path> absolute_folder(const Environment& env, const char* name) {
  auto value = env.lookup(name);
  if (!value || value->empty() || value->front() != '/') return std::nullopt;
  return std::filesystem::path(*value);
}

std::optional<std::filesystem::path> runtime_folder() {
  const Environment& env = process_environment();
  if (auto dir = absolute_folder(env, "XDG_RUNTIME_DIR")) return dir;
  std::filesystem::path folder;
  if (auto cache = absolute_folder(env, "XDG_CACHE_HOME"))
    folder = *cache;
  else if (auto home = absolute_folder(env, "HOME"))
    folder = *home / ".cache";
  else
    return std::nullopt;
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

std::optional<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

int milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// Waits for `events` on `fd` (or input on `wake`, when given) until `deadline`; true when
// `fd` is ready.
bool wait_ready(int fd, short events, Clock::time_point deadline, int wake = -1) {
  for (;;) {
    pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
    const int n = ::poll(fds, wake >= 0 ? 2 : 1, milliseconds_until(deadline));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (wake >= 0 && fds[1].revents != 0) return false;
    return fds[0].revents != 0;
  }
}

bool send_all(int fd, std::string_view data, Clock::time_point deadline) {
  while (!data.empty()) {
    if (!wait_ready(fd, POLLOUT, deadline)) return false;
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Reads what has come on `fd` once it is ready, until `deadline` or input on `wake`.
ReadSome reader(int fd, Clock::time_point deadline, int wake = -1) {
  return [fd, deadline, wake](std::span<char> buffer) -> std::optional<std::size_t> {
    for (;;) {
      if (!wait_ready(fd, POLLIN, deadline, wake)) return std::nullopt;
      const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got < 0) return std::nullopt;
      return static_cast<std::size_t>(got);
    }
  };
}

bool same_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

}  // namespace

struct SingleInstance::Guard {
  std::filesystem::path socket_path;
  Fd lock_file;
  Fd listener;
  Fd wake_read, wake_write;  // a byte here ends the listening thread
  std::thread thread;
  LaunchHandoff handoff;

  Guard() = default;
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  ~Guard() { stop(); }

  void serve(const SingleInstanceLimits& limits, const OnSecondInstance& on_second, const PostToMain& post);
  void take(Fd connection, const SingleInstanceLimits& limits, const OnSecondInstance& on_second,
            const PostToMain& post);
  void stop();
};

void SingleInstance::Guard::serve(const SingleInstanceLimits& limits, const OnSecondInstance& on_second,
                                  const PostToMain& post) {
  PeerThreads peers(limits.max_peers);  // joined when this thread ends
  for (;;) {
    pollfd fds[2] = {{listener.get(), POLLIN, 0}, {wake_read.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    Fd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!connection || !same_user(connection.get())) continue;
    // Each peer on a thread of its own, so that one that says nothing holds up no other. With
    // every thread busy, the peer is let go at once, and a launch tries again.
    (void)peers.start([this, connection = std::move(connection), &limits, &on_second, &post]() mutable {
      take(std::move(connection), limits, on_second, post);
    });
  }
}

// Reads one launch, has the main thread take it, and answers. A peer has `launch_wait` to
// send its launch, then the main thread `answer_wait` to take it.
void SingleInstance::Guard::take(Fd connection, const SingleInstanceLimits& limits, const OnSecondInstance& on_second,
                                 const PostToMain& post) {
  auto launch =
      receive_launch(reader(connection.get(), Clock::now() + limits.launch_wait, wake_read.get()), limits.max_message);
  if (launch && handoff.hand_over(std::move(*launch), on_second, post, Clock::now() + limits.answer_wait))
    send_all(connection.get(), kLaunchTaken, Clock::now() + limits.launch_wait);
}

// Ends the thread, then lets go of the socket and the lock. Again: nothing.
void SingleInstance::Guard::stop() {
  handoff.stop();
  if (thread.joinable()) {
    const char byte = 0;
    while (::write(wake_write.get(), &byte, 1) < 0 && errno == EINTR) {
    }
    thread.join();
  }
  if (listener) {
    listener.reset();
    ::unlink(socket_path.c_str());
  }
  lock_file.reset();
}

void SingleInstance::GuardEnd::operator()(Guard* guard) const { delete guard; }

namespace {

// Hands `launch` to the running instance listening at `path`; true once it has taken it.
bool forward(const std::filesystem::path& path, const ForwardedLaunch& launch, const SingleInstanceLimits& limits) {
  const std::string message = launch_message(launch);
  const auto address = socket_address(path);
  if (message.size() > limits.max_message || !address) return false;
  const auto give_up = Clock::now() + limits.connect_retry;
  Fd connection;
  for (;;) {
    connection = Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!connection) return false;
    if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) break;
    // The running instance holds the lock but may not be listening yet.
    if (Clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const auto deadline = Clock::now() + limits.answer_wait;
  return send_all(connection.get(), message, deadline) && receive_taken(reader(connection.get(), deadline));
}

}  // namespace

SingleInstance::Outcome SingleInstance::acquire(const ForwardedLaunch& launch, OnSecondInstance on_second,
                                                PostToMain post) {
  const auto folder = runtime_folder();
  if (!folder || guard_) return Outcome::unguarded;
  std::unique_ptr<Guard, GuardEnd> guard(new Guard());
  guard->socket_path = *folder / (name_ + ".sock");
  guard->lock_file = Fd(::open((*folder / (name_ + ".lock")).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!guard->lock_file) return Outcome::unguarded;
  // The lock decides: while another instance holds it, this launch only ever hands itself
  // over, trying again until taken; once the lock is let go, this is the running instance.
  const SingleInstanceLimits forwarding = forwarding_limits(limits_);
  const auto hand_over = [&] { return forward(guard->socket_path, launch, forwarding); };
  const auto try_lock = [&] {
    if (::flock(guard->lock_file.get(), LOCK_EX | LOCK_NB) == 0) return LockTry::taken;
    return errno == EWOULDBLOCK || errno == EINTR ? LockTry::held : LockTry::unavailable;
  };
  // Where the folder takes no lock, a running instance that listens still takes the launch.
  if (const auto ended = claim_guard(limits_, try_lock, hand_over, WithoutLock::forward_once)) return *ended;
  guard_ = std::move(guard);
  Guard& g = *guard_;

  // The lock is ours: a socket left behind belongs to an instance that has ended. Without a
  // socket (or its thread) this is still the only instance; later launches cannot reach it.
  ::unlink(g.socket_path.c_str());
  const auto address = socket_address(g.socket_path);
  int wake[2];
  if (!address || ::pipe2(wake, O_CLOEXEC) != 0) return Outcome::first;
  g.wake_read = Fd(wake[0]);
  g.wake_write = Fd(wake[1]);
  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener || ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
    return Outcome::first;
  ::chmod(g.socket_path.c_str(), 0600);
  if (::listen(listener.get(), SOMAXCONN) != 0) {
    ::unlink(g.socket_path.c_str());
    return Outcome::first;
  }
  g.listener = std::move(listener);
  try {
    g.thread = std::thread([&g, limits = limits_, on_second = std::move(on_second), post = std::move(post)] {
      g.serve(limits, on_second, post);
    });
  } catch (const std::system_error&) {
  }
  return Outcome::first;
}

}  // namespace corvane::platform
