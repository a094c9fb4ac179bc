// The guard on Windows: whoever made the named mutex "Local\<name>-<user SID>" is the running
// instance, and listens on the named pipe "\\.\pipe\<name>-<user SID>". Both are made with an
// access list that holds only the current user, and each side checks that the other end of
// the pipe runs as that user, so a pipe that someone else made first is never written to.
#include "platform/single_instance.hpp"

#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/launch_handoff.hpp"
#include "platform/win32/foreground.hpp"
#include "platform/win32/handles.hpp"

namespace corvane::platform {
namespace {

using Clock = std::chrono::steady_clock;
using win32::Handle;

// The current user's SID as text (S-1-5-21-...); empty when the system cannot say.
std::wstring sid_of_token(HANDLE token) {
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return {};
  std::wstring sid(text);
  ::LocalFree(text);
  return sid;
}

std::wstring sid_of_process(DWORD pid) {
  const Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  HANDLE token = nullptr;
  if (!process.valid() || !::OpenProcessToken(process.get(), TOKEN_QUERY, &token)) return {};
  const Handle owned(token);
  return sid_of_token(token);
}

std::wstring own_sid() { return sid_of_process(::GetCurrentProcessId()); }

// Security attributes that let only `sid` in; owns the descriptor.
class OwnerOnly {
 public:
  explicit OwnerOnly(const std::wstring& sid) {
    const std::wstring text = L"D:P(A;;GA;;;" + sid + L")";
    if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor_, nullptr))
      attributes_ = {sizeof attributes_, descriptor_, FALSE};
  }
  OwnerOnly(const OwnerOnly&) = delete;
  OwnerOnly& operator=(const OwnerOnly&) = delete;
  ~OwnerOnly() { ::LocalFree(descriptor_); }
  SECURITY_ATTRIBUTES* get() { return descriptor_ != nullptr ? &attributes_ : nullptr; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

DWORD milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<DWORD>(std::clamp<long long>(left, 0, 60'000));
}

// One overlapped read or write on the pipe, waited for until `deadline` or `stop` is set.
// The number of bytes moved; nullopt when it failed, timed out or was stopped.
std::optional<DWORD> overlapped_io(HANDLE pipe, bool write, void* data, DWORD size, Clock::time_point deadline,
                                   HANDLE stop) {
  const Handle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!done.valid()) return std::nullopt;
  OVERLAPPED overlapped{};
  overlapped.hEvent = done.get();
  DWORD moved = 0;
  const BOOL finished =
      write ? ::WriteFile(pipe, data, size, &moved, &overlapped) : ::ReadFile(pipe, data, size, &moved, &overlapped);
  if (!finished && ::GetLastError() != ERROR_IO_PENDING) return std::nullopt;
  const HANDLE waited[2] = {done.get(), stop};
  const DWORD woke = ::WaitForMultipleObjects(stop != nullptr ? 2 : 1, waited, FALSE, milliseconds_until(deadline));
  if (woke != WAIT_OBJECT_0) {
    ::CancelIoEx(pipe, &overlapped);
    ::GetOverlappedResult(pipe, &overlapped, &moved, TRUE);  // the cancel, before `overlapped` goes
    return std::nullopt;
  }
  if (!::GetOverlappedResult(pipe, &overlapped, &moved, FALSE)) return std::nullopt;
  return moved;
}

// Reads what has come on `pipe` until `deadline` or `stop` is set.
ReadSome reader(HANDLE pipe, Clock::time_point deadline, HANDLE stop) {
  return [pipe, deadline, stop](std::span<char> buffer) -> std::optional<std::size_t> {
    const auto got = overlapped_io(pipe, false, buffer.data(), static_cast<DWORD>(buffer.size()), deadline, stop);
    if (!got) return std::nullopt;
    return *got;
  };
}

}  // namespace

struct SingleInstance::Guard {
  std::wstring pipe_name;
  std::wstring sid;
  Handle mutex;
  Handle stop_event{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};  // set: the thread ends
  std::thread thread;
  LaunchHandoff handoff;

  Guard() = default;
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  ~Guard() { stop(); }

  void serve(Handle first, const SingleInstanceLimits& limits, const OnSecondInstance& on_second,
             const PostToMain& post);
  void take(HANDLE pipe, const SingleInstanceLimits& limits, const OnSecondInstance& on_second, const PostToMain& post);
  void stop();
};

namespace {

// An instance of the pipe. The first fails when someone else made one of that name first;
// the guard keeps one open from then on, so the name stays its own for the later ones.
Handle make_pipe(const std::wstring& name, const std::wstring& sid, bool first) {
  OwnerOnly security(sid);
  const DWORD open = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
  return Handle(::CreateNamedPipeW(name.c_str(), open, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_REJECT_REMOTE_CLIENTS,
                                   PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, security.get()));
}

}  // namespace

void SingleInstance::Guard::serve(Handle pipe, const SingleInstanceLimits& limits, const OnSecondInstance& on_second,
                                  const PostToMain& post) {
  PeerThreads peers(limits.max_peers);  // joined when this thread ends
  for (;;) {
    if (!pipe.valid()) return;
    const Handle connected(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED overlapped{};
    overlapped.hEvent = connected.get();
    bool ready = ::ConnectNamedPipe(pipe.get(), &overlapped) != 0;
    if (!ready) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_PIPE_CONNECTED) {
        ready = true;
      } else if (error == ERROR_IO_PENDING) {
        const HANDLE waited[2] = {connected.get(), stop_event.get()};
        if (::WaitForMultipleObjects(2, waited, FALSE, INFINITE) != WAIT_OBJECT_0) {
          ::CancelIoEx(pipe.get(), &overlapped);
          DWORD ignored = 0;
          ::GetOverlappedResult(pipe.get(), &overlapped, &ignored, TRUE);
          return;
        }
        DWORD ignored = 0;
        ready = ::GetOverlappedResult(pipe.get(), &overlapped, &ignored, FALSE) != 0;
      }
    }
    // The next instance first, so that the name is never without one of ours; then the peer
    // on a thread of its own, so that one that says nothing holds up no other. With every
    // thread busy, the peer is let go at once, and a launch tries again.
    Handle next = make_pipe(pipe_name, sid, false);
    ULONG client = 0;
    if (ready && ::GetNamedPipeClientProcessId(pipe.get(), &client) && sid_of_process(client) == sid) {
      (void)peers.start([this, peer = std::move(pipe), &limits, &on_second, &post] {
        take(peer.get(), limits, on_second, post);
        ::DisconnectNamedPipe(peer.get());
      });
    } else if (pipe.valid()) {
      ::DisconnectNamedPipe(pipe.get());
    }
    pipe = std::move(next);
    if (::WaitForSingleObject(stop_event.get(), 0) == WAIT_OBJECT_0) return;
  }
}

// Reads one launch, has the main thread take it, and answers. A peer has `launch_wait` to
// send its launch, then the main thread `answer_wait` to take it.
void SingleInstance::Guard::take(HANDLE pipe, const SingleInstanceLimits& limits, const OnSecondInstance& on_second,
                                 const PostToMain& post) {
  auto launch = receive_launch(reader(pipe, Clock::now() + limits.launch_wait, stop_event.get()), limits.max_message);
  if (!launch || !handoff.hand_over(std::move(*launch), on_second, post, Clock::now() + limits.answer_wait)) return;
  std::string answer(kLaunchTaken);
  const auto deadline = Clock::now() + limits.launch_wait;
  if (!overlapped_io(pipe, true, answer.data(), static_cast<DWORD>(answer.size()), deadline, stop_event.get())) return;
  // Until the peer has read the answer and gone (its end then reads as closed), before the
  // disconnect; a peer that stays is let go at the deadline.
  char rest[16];
  while (overlapped_io(pipe, false, rest, sizeof rest, deadline, stop_event.get())) {
  }
}

// Ends the thread, then lets go of the pipe and the mutex. Again: nothing.
void SingleInstance::Guard::stop() {
  handoff.stop();
  if (thread.joinable()) {
    ::SetEvent(stop_event.get());
    thread.join();
  }
  mutex.reset();
}

void SingleInstance::GuardEnd::operator()(Guard* guard) const { delete guard; }

namespace {

// Hands `launch` to the running instance listening at `pipe_name`; true once it has taken it.
bool forward(const std::wstring& pipe_name, const std::wstring& sid, const ForwardedLaunch& launch,
             const SingleInstanceLimits& limits) {
  std::string message = launch_message(launch);
  if (message.size() > limits.max_message) return false;
  const auto give_up = Clock::now() + limits.connect_retry;
  Handle pipe;
  for (;;) {
    pipe = Handle(::CreateFileW(pipe_name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr));
    if (pipe.valid()) break;
    // The running instance holds the mutex but may not be listening yet, or is busy.
    if (Clock::now() >= give_up) return false;
    if (::GetLastError() == ERROR_PIPE_BUSY)
      ::WaitNamedPipeW(pipe_name.c_str(), milliseconds_until(give_up));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ULONG server = 0;
  if (!::GetNamedPipeServerProcessId(pipe.get(), &server) || sid_of_process(server) != sid) return false;
  // This launch may bring a window to the front, the running instance may not: it shows its
  // window when it takes the launch, so it gets the right before the launch goes.
  win32::allow_foreground(server);
  const auto deadline = Clock::now() + limits.answer_wait;
  for (std::size_t sent = 0; sent < message.size();) {
    const auto put = overlapped_io(pipe.get(), true, message.data() + sent, static_cast<DWORD>(message.size() - sent),
                                   deadline, nullptr);
    if (!put || *put == 0) return false;
    sent += *put;
  }
  return receive_taken(reader(pipe.get(), deadline, nullptr));
}

}  // namespace

SingleInstance::Outcome SingleInstance::acquire(const ForwardedLaunch& launch, OnSecondInstance on_second,
                                                PostToMain post) {
  if (guard_) return Outcome::unguarded;
  const std::wstring sid = own_sid();
  if (sid.empty()) return Outcome::unguarded;
  const std::wstring name = win32::wide(name_) + L"-" + sid;
  std::unique_ptr<Guard, GuardEnd> guard(new Guard());
  guard->sid = sid;
  guard->pipe_name = L"\\\\.\\pipe\\" + name;
  OwnerOnly security(sid);
  // The mutex decides: while another instance has it, this launch only ever hands itself over,
  // trying again until taken. No handle is kept meanwhile, so that the name goes with the
  // running instance; made anew here, it makes this the running instance.
  const auto try_lock = [&] {
    Handle made(::CreateMutexW(security.get(), FALSE, (L"Local\\" + name).c_str()));
    if (!made.valid()) return LockTry::unavailable;
    if (::GetLastError() == ERROR_ALREADY_EXISTS) return LockTry::held;
    guard->mutex = std::move(made);
    return LockTry::taken;
  };
  const SingleInstanceLimits forwarding = forwarding_limits(limits_);
  const auto hand_over = [&] { return forward(guard->pipe_name, sid, launch, forwarding); };
  if (const auto ended = claim_guard(limits_, try_lock, hand_over, WithoutLock::run_unguarded)) return *ended;
  // The guard is ours from here on; without the pipe, later launches find nobody to hand
  // their launch to and run unguarded.
  Guard& g = *guard;
  guard_ = std::move(guard);
  Handle pipe = make_pipe(g.pipe_name, sid, true);
  if (!pipe.valid() || !g.stop_event.valid()) return Outcome::first;
  try {
    g.thread = std::thread([&g, pipe = std::move(pipe), limits = limits_, on_second = std::move(on_second),
                            post = std::move(post)]() mutable { g.serve(std::move(pipe), limits, on_second, post); });
  } catch (const std::system_error&) {
  }
  return Outcome::first;
}

}  // namespace corvane::platform
