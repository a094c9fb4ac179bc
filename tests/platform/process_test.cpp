// The process layer against real children (/bin/sh and friends).
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using corvane::platform::ChildProcess;
using corvane::platform::PipeEnd;
using corvane::platform::SpawnError;

namespace {

ChildProcess start(const std::string& script) {
  auto child = ChildProcess::spawn("/bin/sh", {"-c", script});
  EXPECT_TRUE(child.has_value()) << (child ? "" : child.error().message);
  return std::move(*child);
}

std::string read_all(PipeEnd& end) {
  std::string text;
  char buffer[4096];
  for (;;) {
    auto n = end.read_some(buffer);
    if (!n || *n == 0) return text;
    text.append(buffer, *n);
  }
}

// Process state letter from /proc, or 0 when the process is gone.
char proc_state(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const auto close = line.rfind(')');
  return close + 2 < line.size() ? line[close + 2] : '\0';
}

// Zombies reparented to a reaper that is slow count as gone.
bool gone_or_zombie(int pid) {
  const char state = proc_state(pid);
  return state == 0 || state == 'Z' || state == 'X';
}

bool eventually(auto condition) {
  for (int i = 0; i < 2000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

fs::path temp_dir() {
  auto dir = fs::temp_directory_path() / ("corvane-process-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

}  // namespace

TEST(Process, ThreePipesCarryBytesBothWays) {
  auto child = start("read line; echo \"out:$line\"; echo \"err:$line\" >&2; exit 3");
  auto in = child.take_stdin();
  auto out = child.take_stdout();
  auto err = child.take_stderr();
  const std::string line = "h\xC3\xA9llo\n";
  ASSERT_TRUE(in.write_all(line).has_value());
  in.close();
  EXPECT_EQ(read_all(out), "out:h\xC3\xA9llo\n");
  EXPECT_EQ(read_all(err), "err:h\xC3\xA9llo\n");
  auto status = child.wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 3);
  EXPECT_FALSE(status->signal.has_value());
}

TEST(Process, StartFailuresTellNotFoundApart) {
  const auto dir = temp_dir();
  std::ofstream(dir / "not-executable") << "#!/bin/sh\n";
  fs::create_directories(dir / "a-folder");
  struct Case {
    fs::path program;
    SpawnError::Kind kind;
  } cases[] = {
      {dir / "missing", SpawnError::Kind::not_found},
      {dir / "no-such-folder" / "program", SpawnError::Kind::not_found},
      {dir / "not-executable" / "below-a-file", SpawnError::Kind::not_found},
      {"corvane-no-such-program-on-path", SpawnError::Kind::not_found},
      {dir / "not-executable", SpawnError::Kind::other},
      {dir / "a-folder", SpawnError::Kind::other},
  };
  for (const auto& c : cases) {
    auto child = ChildProcess::spawn(c.program);
    ASSERT_FALSE(child.has_value()) << c.program;
    EXPECT_EQ(child.error().kind, c.kind) << c.program << ": " << child.error().message;
    EXPECT_FALSE(child.error().message.empty());
  }
  fs::remove_all(dir);
}

TEST(Process, BareNameIsSearchedOnPath) {
  auto child = ChildProcess::spawn("sh", {"-c", "echo found"});
  ASSERT_TRUE(child.has_value());
  auto out = child->take_stdout();
  EXPECT_EQ(read_all(out), "found\n");
  EXPECT_EQ(child->wait()->code, 0);
}

TEST(Process, TryWaitDoesNotReapAndKillEndsTheChild) {
  auto child = start("exec sleep 100");
  auto running = child.try_wait();
  ASSERT_TRUE(running.has_value());
  EXPECT_FALSE(running->has_value());

  ASSERT_TRUE(child.kill().has_value());
  ASSERT_TRUE(eventually([&] {
    auto state = child.try_wait();
    return state && state->has_value();
  }));
  // Still ours until wait(): a zombie, not reaped.
  EXPECT_EQ(proc_state(child.pid()), 'Z');
  EXPECT_EQ((*child.try_wait())->signal, SIGKILL);

  auto status = child.wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->signal, SIGKILL);
  EXPECT_EQ(proc_state(child.pid()), 0);
  // Reaped: kill and wait are harmless and keep the status.
  EXPECT_TRUE(child.kill().has_value());
  EXPECT_EQ(child.wait()->signal, SIGKILL);
}

TEST(Process, KillEndsGrandchildrenThatHoldThePipes) {
  // The launcher waits for its own child, which inherited the pipes.
  auto child = start("sleep 100 & echo $!; wait");
  auto out = child.take_stdout();
  std::string first;
  char c = 0;
  while (out.read_some({&c, 1}).value_or(0) == 1 && c != '\n') first.push_back(c);
  const int grandchild = std::stoi(first);
  EXPECT_FALSE(gone_or_zombie(grandchild));

  ASSERT_TRUE(child.kill().has_value());
  EXPECT_EQ(child.wait()->signal, SIGKILL);
  EXPECT_TRUE(eventually([&] { return gone_or_zombie(grandchild); }));
  // With the grandchild gone nobody holds the write end: end of file.
  EXPECT_EQ(read_all(out), "");
}

TEST(Process, DestructorKillsAndReaps) {
  int pid = 0;
  {
    auto child = start("exec sleep 100");
    pid = child.pid();
    EXPECT_NE(proc_state(pid), 0);
  }
  EXPECT_EQ(proc_state(pid), 0);
}

TEST(Process, ChildInheritsOnlyItsOwnStandardHandles) {
  auto first = start("exec sleep 100");
  auto first_in = first.take_stdin();
  auto first_out = first.take_stdout();
  auto first_err = first.take_stderr();
  const auto link = [](int fd) { return fs::read_symlink("/proc/self/fd/" + std::to_string(fd)).string(); };
  // The second child must not hold the first one's pipe ends.
  auto second = start("for fd in /proc/self/fd/*; do readlink \"$fd\"; done; true");
  auto out = second.take_stdout();
  const std::string listing = read_all(out);
  EXPECT_EQ(second.wait()->code, 0);
  for (const PipeEnd* end : {&first_in, &first_out, &first_err}) {
    const std::string target = link(end->native_handle());
    EXPECT_EQ(target.rfind("pipe:", 0), 0u) << target;
    EXPECT_EQ(listing.find(target), std::string::npos) << listing;
  }
}

TEST(Process, ChildHasDefaultSignalsNoTerminalAndItsOwnGroup) {
  corvane::platform::ignore_broken_pipe_signal();
  auto child = start(
      "grep -E '^(SigIgn|SigBlk)' /proc/self/status; "
      "if (: </dev/tty) 2>/dev/null; then echo tty; else echo no-tty; fi; "
      "ps -o pgid= -p $$ 2>/dev/null || awk '{print $5}' /proc/$$/stat");
  auto out = child.take_stdout();
  const std::string text = read_all(out);
  EXPECT_EQ(child.wait()->code, 0);
  // SIGPIPE is ignored here but must not be in the child (bit 12 of the mask).
  const auto ignored_at = text.find("SigIgn:\t");
  ASSERT_NE(ignored_at, std::string::npos) << text;
  const auto ignored = std::stoull(text.substr(ignored_at + 8, 16), nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << text;
  EXPECT_NE(text.find("SigBlk:\t0000000000000000"), std::string::npos) << text;
  EXPECT_NE(text.find("no-tty"), std::string::npos) << text;
  EXPECT_NE(text.find(std::to_string(child.pid())), std::string::npos) << text;
}

TEST(Process, WriteToExitedChildFailsInsteadOfRaisingSigpipe) {
  auto child = start("exit 0");
  auto in = child.take_stdin();
  EXPECT_EQ(child.wait()->code, 0);
  const std::string bytes(1 << 16, 'x');
  auto written = in.write_all(bytes);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), std::strerror(EPIPE));
}
