// The single-instance guard across two processes: a later launch hands itself over to the
// running instance in another process, and first passes on to it the right to take the
// foreground, so that the window it shows for the launch comes to the front.
#include <future>
#include <ostream>
#include <random>

#include "common/mutex.hpp"
#include "platform/single_instance.hpp"
#include "platform/win32/foreground.hpp"
#include "test_system.hpp"
#include "windows_support.hpp"

namespace corvane::windows_test {
namespace {

using platform::ForwardedLaunch;
using platform::SingleInstance;

const std::filesystem::path kGuardHolder = CORVANE_GUARD_HOLDER;

// A running instance in a process of its own (tests/windows/fakes/guard_holder.cpp).
class Holder {
 public:
  explicit Holder(const std::string& name) {
    auto child = platform::ChildProcess::spawn(kGuardHolder, {name});
    if (!child) {
      ADD_FAILURE() << "could not start the holder: " << child.error().message;
      return;
    }
    child_.emplace(std::move(*child));
    input_ = child_->take_stdin();
    output_ = child_->take_stdout();
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  ~Holder() { end(); }

  DWORD pid() const { return child_ ? static_cast<DWORD>(child_->pid()) : 0; }
  const platform::PipeEnd& output() const { return output_; }

  // The next line it prints, without its line break; empty when none comes in time.
  std::string next_line() {
    auto line = std::async(std::launch::async, [this] {
      std::string text;
      char byte = 0;
      for (;;) {
        const auto got = output_.read_some(std::span(&byte, 1));
        if (!got || *got == 0 || byte == '\n') return text;
        text.push_back(byte);
      }
    });
    if (line.wait_for(20s) == std::future_status::ready) return line.get();
    ADD_FAILURE() << "the holder printed no line";
    if (child_) (void)child_->kill();
    return line.get();
  }

  // Ends it as its owner would: its input ends, and it lets the guard go.
  void end() {
    input_.close();
    if (child_) (void)child_->wait();
  }

 private:
  std::optional<platform::ChildProcess> child_;
  platform::PipeEnd input_;
  platform::PipeEnd output_;
};

// Who was given the foreground, and whether the holder had shown the launch by then; in the
// place of the system's grant while it lives.
class ForegroundGrants {
 public:
  struct Grant {
    DWORD pid;
    bool launch_shown;  // the holder's line for the launch was there already
    bool operator==(const Grant&) const = default;
    friend void PrintTo(const Grant& grant, std::ostream* out) {
      *out << "process " << grant.pid << (grant.launch_shown ? ", after the launch was shown" : "");
    }
  };

  explicit ForegroundGrants(const Holder& holder) {
    const MutexLock guard(lock_);
    holder_ = &holder;
    grants_.clear();
    previous_ = platform::win32::set_foreground_grant(&record);
  }
  ForegroundGrants(const ForegroundGrants&) = delete;
  ForegroundGrants& operator=(const ForegroundGrants&) = delete;
  ~ForegroundGrants() {
    platform::win32::set_foreground_grant(previous_);
    const MutexLock guard(lock_);
    holder_ = nullptr;
  }

  std::vector<Grant> taken() const {
    const MutexLock guard(lock_);
    return grants_;
  }

 private:
  static BOOL WINAPI record(DWORD pid) {
    const MutexLock guard(lock_);
    grants_.push_back({pid, holder_ != nullptr && holder_->output().has_bytes_waiting()});
    return TRUE;
  }

  static inline Mutex lock_{LockRank::innermost};
  static inline const Holder* holder_ CORVANE_GUARDED_BY(lock_) = nullptr;
  static inline std::vector<Grant> grants_ CORVANE_GUARDED_BY(lock_);
  platform::win32::ForegroundGrant previous_ = nullptr;
};

TEST(WindowsSingleInstance, ALaterLaunchLetsTheRunningInstanceTakeTheForegroundBeforeHandingItselfOver) {
  const std::string name = "com.corvane.test-" + std::to_string(std::random_device{}());
  Holder holder(name);
  ASSERT_EQ(holder.next_line(), "first");
  const ForegroundGrants grants(holder);

  SingleInstance later(name);
  const ForwardedLaunch launch{{"C:\\Corvane\\corvane.exe", "robloxdev://oauth/callback?code=1"}, "C:\\"};
  EXPECT_EQ(later.acquire(
                launch, [](const ForwardedLaunch&) { ADD_FAILURE() << "not the running instance"; },
                [](const std::function<void()>&) { ADD_FAILURE() << "not the running instance"; }),
            SingleInstance::Outcome::forwarded);
  EXPECT_EQ(holder.next_line(), "launch|C:\\Corvane\\corvane.exe|robloxdev://oauth/callback?code=1");
  EXPECT_EQ(grants.taken(), (std::vector<ForegroundGrants::Grant>{{holder.pid(), false}}));

  // The launch that becomes the running instance passes nothing on.
  holder.end();
  SingleInstance next(name);
  EXPECT_EQ(next.acquire(
                launch, [](const ForwardedLaunch&) {}, [](const std::function<void()>&) {}),
            SingleInstance::Outcome::first);
  EXPECT_EQ(grants.taken().size(), 1u);
}

}  // namespace
}  // namespace corvane::windows_test
