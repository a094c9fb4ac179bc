// The guard's behaviour on every system, then the POSIX transport's own cases.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <sddl.h>
#else
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#endif

#include "common/mutex.hpp"
#include "platform/single_instance.hpp"

namespace corvane::platform {
namespace {

using namespace std::chrono_literals;

// A guard name no other test (or program) uses. On POSIX the guard's files go to a fresh
// runtime folder of the test's own.
struct GuardPlace {
  std::string name = "com.corvane.test-" + std::to_string(std::random_device{}());
#ifndef _WIN32
  std::filesystem::path folder;
  std::string saved;
  bool had = false;
  GuardPlace() {
    std::string templ = (std::filesystem::temp_directory_path() / "corvane-si-XXXXXX").string();
    folder = mkdtemp(templ.data());
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) had = true, saved = old;
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  }
  ~GuardPlace() {
    if (had)
      setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path socket() const { return folder / (name + ".sock"); }
#endif
};

// The running instance's main thread: jobs posted by the guard wait here until pumped.
struct MainThread {
  Mutex lock{LockRank::innermost};  // never held while a job runs
  std::deque<std::function<void()>> jobs CORVANE_GUARDED_BY(lock);
  SingleInstance::PostToMain post() {
    return [this](std::function<void()> job) {
      const MutexLock guard(lock);
      jobs.push_back(std::move(job));
    };
  }
  void run_pending() {
    for (;;) {
      std::function<void()> job;
      {
        const MutexLock guard(lock);
        if (jobs.empty()) return;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      job();
    }
  }
  // Runs posted jobs until `done` is ready.
  template <class T>
  T pump_until(std::future<T>& done) {
    while (done.wait_for(1ms) != std::future_status::ready) run_pending();
    return done.get();
  }
};

TEST(SingleInstance, SecondLaunchHandsOverItsLaunchAndWaitsUntilTheMainThreadTookIt) {
  GuardPlace place;
  MainThread main;
  SingleInstance first(place.name);
  std::vector<ForwardedLaunch> seen;
  ASSERT_EQ(first.acquire(
                {{"corvane"}, "/"}, [&](const ForwardedLaunch& l) { seen.push_back(l); }, main.post()),
            SingleInstance::Outcome::first);

  const ForwardedLaunch launch{{"/opt/corvane", "robloxdev://oauth/callback?code=1&state=\"x\"", "ünï"},
                               "/home/someone"};
  auto second = std::async(std::launch::async, [&] {
    SingleInstance other(place.name);
    return other.acquire(
        launch, [](const ForwardedLaunch&) { ADD_FAILURE() << "not the running instance"; },
        [](const std::function<void()>&) { ADD_FAILURE() << "not the running instance"; });
  });
  // Not answered while the main thread has not run the job.
  EXPECT_EQ(second.wait_for(300ms), std::future_status::timeout);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(main.pump_until(second), SingleInstance::Outcome::forwarded);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], launch);
}

// The running instance lives but never takes the launch: the launch tries until its limit,
// then ends without becoming a second instance, and is never taken late.
TEST(SingleInstance, LaunchNobodyTakesWhileTheFirstLivesEndsUnanswered) {
  GuardPlace place;
  MainThread main;  // not pumped while the launch tries
  SingleInstanceLimits limits;
  limits.answer_wait = 200ms;
  limits.forward_limit = 1s;
  SingleInstance first(place.name, limits);
  int calls = 0;
  ASSERT_EQ(first.acquire(
                {{"corvane"}, "/"}, [&](const ForwardedLaunch&) { ++calls; }, main.post()),
            SingleInstance::Outcome::first);
  SingleInstance second(place.name, limits);
  EXPECT_EQ(second.acquire(
                {{"corvane"}, "/"}, [](const ForwardedLaunch&) {}, main.post()),
            SingleInstance::Outcome::unanswered);
  main.run_pending();  // the launch's jobs were given up: none of them takes it now
  EXPECT_EQ(calls, 0);
  first.release();
  main.run_pending();  // a job left over after release still runs safely
}

// A launch that tries while the running instance ends becomes the running instance.
TEST(SingleInstance, LaunchWaitingWhenTheFirstEndsBecomesTheRunningInstance) {
  GuardPlace place;
  MainThread main;  // never pumped: the first never takes a launch
  SingleInstanceLimits limits;
  limits.answer_wait = 200ms;
  SingleInstance first(place.name, limits);
  ASSERT_EQ(first.acquire(
                {{"corvane"}, "/"}, [](const ForwardedLaunch&) {}, main.post()),
            SingleInstance::Outcome::first);
  auto second = std::async(std::launch::async, [&] {
    SingleInstance other(place.name, limits);
    return other.acquire(
        {{"corvane"}, "/"}, [](const ForwardedLaunch&) {}, [](const std::function<void()>&) {});
  });
  EXPECT_EQ(second.wait_for(500ms), std::future_status::timeout) << "ran beside the first";
  first.release();
  EXPECT_EQ(second.get(), SingleInstance::Outcome::first);
}

// A local peer that connects to the running instance and then says nothing.
class SilentPeer {
 public:
  explicit SilentPeer(const GuardPlace& place) {
#ifdef _WIN32
    HANDLE token = nullptr;
    std::wstring sid;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
      DWORD size = 0;
      ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
      std::vector<unsigned char> buffer(size);
      wchar_t* text = nullptr;
      if (size != 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
          ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
        sid = text;
        ::LocalFree(text);
      }
      ::CloseHandle(token);
    }
    const std::wstring name = L"\\\\.\\pipe\\" + std::wstring(place.name.begin(), place.name.end()) + L"-" + sid;
    for (int attempt = 0; attempt < 100 && handle_ == INVALID_HANDLE_VALUE; ++attempt) {
      handle_ = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      if (handle_ == INVALID_HANDLE_VALUE) ::WaitNamedPipeW(name.c_str(), 100);
    }
    connected_ = handle_ != INVALID_HANDLE_VALUE;
#else
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = place.socket().string();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
#endif
  }
  SilentPeer(const SilentPeer&) = delete;
  SilentPeer& operator=(const SilentPeer&) = delete;
  ~SilentPeer() {
#ifdef _WIN32
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
#else
    if (fd_ >= 0) close(fd_);
#endif
  }
  bool connected() const { return connected_; }

 private:
#ifdef _WIN32
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
  int fd_ = -1;
#endif
  bool connected_ = false;
};

// Peers that connect and send nothing (more of them than are heard at once) hold up no
// launch: each is let go after its own short wait, and the launch is taken, once.
TEST(SingleInstance, SilentPeersHoldOffNoLaunch) {
  GuardPlace place;
  MainThread main;
  SingleInstanceLimits limits;
  limits.max_peers = 4;
  SingleInstance first(place.name, limits);
  std::vector<ForwardedLaunch> seen;
  ASSERT_EQ(first.acquire(
                {{"corvane"}, "/"}, [&](const ForwardedLaunch& l) { seen.push_back(l); }, main.post()),
            SingleInstance::Outcome::first);
  std::vector<std::unique_ptr<SilentPeer>> silent;
  for (int i = 0; i < 9; ++i) {
    silent.push_back(std::make_unique<SilentPeer>(place));
    ASSERT_TRUE(silent.back()->connected()) << i;
  }
  const ForwardedLaunch launch{{"corvane", "robloxdev://oauth/callback?code=abc"}, "/"};
  auto second = std::async(std::launch::async, [&] {
    SingleInstance other(place.name, limits);
    return other.acquire(
        launch, [](const ForwardedLaunch&) {}, [](const std::function<void()>&) {});
  });
  EXPECT_EQ(main.pump_until(second), SingleInstance::Outcome::forwarded);
  EXPECT_EQ(seen, std::vector<ForwardedLaunch>{launch});
}

TEST(SingleInstance, ReleaseLetsTheNextInstanceIn) {
  GuardPlace place;
  MainThread main;
  SingleInstance first(place.name);
  EXPECT_EQ(first.acquire(
                {{"corvane"}, "/"}, [](const ForwardedLaunch&) {}, main.post()),
            SingleInstance::Outcome::first);
  first.release();
  SingleInstance next(place.name);
  int calls = 0;
  EXPECT_EQ(next.acquire(
                {{"corvane"}, "/"}, [&](const ForwardedLaunch&) { ++calls; }, main.post()),
            SingleInstance::Outcome::first);
  auto later = std::async(std::launch::async, [&] {
    SingleInstance other(place.name);
    return other.acquire(
        {{"corvane"}, "/"}, [](const ForwardedLaunch&) {}, [](const std::function<void()>&) {});
  });
  EXPECT_EQ(main.pump_until(later), SingleInstance::Outcome::forwarded);
  EXPECT_EQ(calls, 1);
}

#ifndef _WIN32
// A peer that ignores the limit, or sends something that is not a launch: no answer.
TEST(SingleInstancePosix, OversizedOrMalformedLaunchIsNotTaken) {
  GuardPlace place;
  MainThread main;
  SingleInstanceLimits limits;
  limits.max_message = 1024;
  SingleInstance first(place.name, limits);
  int calls = 0;
  ASSERT_EQ(first.acquire(
                {{"corvane"}, "/"}, [&](const ForwardedLaunch&) { ++calls; }, main.post()),
            SingleInstance::Outcome::first);
  for (const std::string& junk : {std::string(64 * 1024, 'a'), std::string("{\"args\": [1], \"cwd\": \"/\"}\n"),
                                  std::string("not json\n"), std::string("{\"args\": []}\n")}) {
    auto peer = std::async(std::launch::async, [&] {
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string path = place.socket().string();
      std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
      std::string answer;
      if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        send(fd, junk.data(), junk.size(), MSG_NOSIGNAL);
        char buffer[16];
        ssize_t got = 0;
        while ((got = recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<std::size_t>(got));
      }
      close(fd);
      return answer;
    });
    EXPECT_EQ(main.pump_until(peer), "") << junk.substr(0, 40);  // closed without the answer
  }
  EXPECT_EQ(calls, 0);
}

// Whatever stops a launch from reaching the running instance, the lock decides: no socket
// to reach, or peers that connect and say nothing, never make a second running instance.
TEST(SingleInstancePosix, LockHeldButNobodyListeningEndsUnanswered) {
  GuardPlace place;
  MainThread main;
  SingleInstanceLimits limits;
  limits.connect_retry = 100ms;
  limits.forward_limit = 500ms;
  SingleInstance first(place.name, limits);
  ASSERT_EQ(first.acquire(
                {{"corvane"}, "/"}, [](const ForwardedLaunch&) {}, main.post()),
            SingleInstance::Outcome::first);
  std::filesystem::remove(place.socket());
  SingleInstance second(place.name, limits);
  EXPECT_EQ(second.acquire(
                {{"corvane"}, "/"}, [](const ForwardedLaunch&) {}, main.post()),
            SingleInstance::Outcome::unanswered);
}

TEST(SingleInstancePosix, LeftoverSocketOfAnEndedInstanceIsReplacedAndReleaseRemovesIt) {
  GuardPlace place;
  MainThread main;
  { std::ofstream(place.socket()) << "stale"; }
  SingleInstance first(place.name);
  EXPECT_EQ(first.acquire(
                {{"corvane"}, "/"}, [](const ForwardedLaunch&) {}, main.post()),
            SingleInstance::Outcome::first);
  EXPECT_TRUE(std::filesystem::is_socket(place.socket()));
  EXPECT_EQ(std::filesystem::status(place.socket()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  first.release();
  EXPECT_FALSE(std::filesystem::exists(place.socket()));
}

// Relative runtime and cache folders are ignored, as the XDG rule says: the guard's files go
// under $HOME/.cache, never below the working folder.
TEST(SingleInstancePosix, RelativeRuntimeAndCacheFoldersAreIgnored) {
  GuardPlace place;
  const auto saved = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  const auto old_cache = saved("XDG_CACHE_HOME"), old_home = saved("HOME");
  const auto old_cwd = std::filesystem::current_path();
  const std::filesystem::path home = place.folder / "home", work = place.folder / "work";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(work);
  std::filesystem::current_path(work);
  setenv("XDG_RUNTIME_DIR", "run", 1);
  setenv("XDG_CACHE_HOME", "cache", 1);
  setenv("HOME", home.c_str(), 1);
  {
    MainThread main;
    SingleInstance guard(place.name);
    EXPECT_EQ(guard.acquire(
                  {{"corvane"}, "/"}, [](const ForwardedLaunch&) {}, main.post()),
              SingleInstance::Outcome::first);
    EXPECT_TRUE(std::filesystem::is_socket(home / ".cache" / (place.name + ".sock")));
    EXPECT_TRUE(std::filesystem::is_empty(work));
  }
  std::filesystem::current_path(old_cwd);
  const auto restore = [](const char* name, const std::optional<std::string>& value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  };
  restore("XDG_CACHE_HOME", old_cache);
  restore("HOME", old_home);
}
#endif

TEST(LaunchMessage, RoundTripsAndRejectsWhatIsNotALaunch) {
  const ForwardedLaunch launch{{"/usr/bin/corvane", "robloxdev://x?\"y\"\n", ""}, "/tmp/a b"};
  const std::string message = launch_message(launch);
  EXPECT_TRUE(message.ends_with("\n"));
  // The first newline found is the last character, so the one inside the second argument must have
  // been escaped.
  EXPECT_EQ(message.find('\n'), message.size() - 1);  // one line, whatever the arguments hold
  EXPECT_EQ(parse_launch_message(message), launch);
  // The first text is a valid launch but for its missing final newline; the others end properly
  // and have a wrong shape or type.
  for (const char* bad : {"{\"args\": [], \"cwd\": \"/\"}", "[]\n", "{\"args\": \"x\", \"cwd\": \"/\"}\n",
                          "{\"args\": [], \"cwd\": 1}\n", "{\"args\": [null], \"cwd\": \"/\"}\n"})
    EXPECT_EQ(parse_launch_message(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace corvane::platform
