/*
 * Runs small shell scripts through run_and_capture and checks what comes back: the collected
 * standard output, whether the time limit struck, or no result when the program could not start.
 * The fixture puts a fresh folder first on PATH for each test; script() writes executables there,
 * and the tests start them by bare name. PATH and the working folder belong to the whole process,
 * so the tests must run one after another.
 */
#include "platform/run_capture.hpp"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kGenerous = 60s;

class RunCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "corvane-run-XXXXXX").string();
    // mkdtemp fills in the X's inside pattern itself, so pattern names the real folder only after
    // this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    bin_ = pattern;
    const char* path = std::getenv("PATH");
    ::setenv("PATH", (bin_.string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
  }
  void TearDown() override { fs::remove_all(bin_); }

  void script(const std::string& name, const std::string& body) {
    const fs::path file = bin_ / name;
    // The temporary stream closes at the end of this statement; a script still open for writing
    // could not be executed.
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    ::chmod(file.c_str(), 0755);
  }

  fs::path bin_;
};

TEST_F(RunCaptureTest, CollectsStandardOutputWithArgumentsKeptWhole) {
  // The brackets make spaces and the empty argument visible. Exit status 3 must still give a
  // result, without the error text.
  script("echoer", R"(for a in "$@"; do printf '[%s]\n' "$a"; done; echo ignored >&2; exit 3)");
  const auto run = run_and_capture("echoer", {"query", "HKCU\\Software\\Classes", "two words", ""}, kGenerous);
  ASSERT_TRUE(run) << run.error();
  EXPECT_FALSE(run->timed_out);
  EXPECT_EQ(run->standard_output, "[query]\n[HKCU\\Software\\Classes]\n[two words]\n[]\n");
}

TEST_F(RunCaptureTest, WindowsProgramNameFindsTheProgramWithoutExtension) {
  script("reg", "echo from reg");
  EXPECT_EQ(find_system_program("reg.exe"), bin_ / "reg");
  EXPECT_EQ(find_system_program("REG.EXE"), std::nullopt);  // names are case-sensitive here
  const auto run = run_and_capture("reg.exe", {}, kGenerous);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->standard_output, "from reg\n");
}

TEST_F(RunCaptureTest, StandardInputReadsAsEmpty) {
  // cat reads to the end of its input, so an inherited or open standard input could hold the run.
  script("reader", "cat; echo done");
  const auto run = run_and_capture("reader", {}, kGenerous);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->standard_output, "done\n");
}

TEST_F(RunCaptureTest, AFullErrorStreamDoesNotStallTheRun) {
  // Four megabytes on standard error before the first byte of output: far beyond a pipe's
  // buffer, so a runner that read only standard output would wait for ever.
  script("noisy", "head -c 4194304 /dev/zero >&2; echo after");
  const auto run = run_and_capture("noisy", {}, kGenerous);
  ASSERT_TRUE(run);
  EXPECT_FALSE(run->timed_out);
  EXPECT_EQ(run->standard_output, "after\n");
}

TEST_F(RunCaptureTest, LargeOutputArrivesWhole) {
  script("big", "head -c 3000000 /dev/zero | tr '\\0' x");
  const auto run = run_and_capture("big", {}, kGenerous);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->standard_output, std::string(3000000, 'x'));
}

TEST_F(RunCaptureTest, HungProgramIsKilledWithItsGroupAtTheLimit) {
  // The grandchild holds both pipes open; only killing the whole group ends the run.
  const fs::path marker = bin_ / "grandchild.pid";
  // The shell saves the pid of its background sleep and waits for it, so neither ends within the
  // 300 ms.
  script("hung", "echo partial; sleep 600 & echo $! > " + marker.string() + "; wait");
  const auto run = run_and_capture("hung", {}, 300ms);
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->timed_out);
  EXPECT_EQ(run->standard_output, "partial\n");

  std::ifstream pid_file(marker);
  int grandchild = 0;
  ASSERT_TRUE(pid_file >> grandchild);
  // The kill is on its way to the grandchild too: it ends without anyone else touching it.
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(grandchild), 0u));
  if (handle < 0) {
    EXPECT_EQ(errno, ESRCH);  // gone already
    return;
  }
  pollfd ended{handle, POLLIN, 0};
  // A pidfd turns readable when its process ends. The 30 s wait is far shorter than the 600 s
  // sleep, so a grandchild that was not killed fails here.
  EXPECT_EQ(::poll(&ended, 1, 30'000), 1) << "the grandchild still runs";
  ::close(handle);
}

TEST_F(RunCaptureTest, ProgramThatClosesItsStreamsIsStillWaitedFor) {
  // Both streams end about 0.2 s before the shell exits; that gap must not become a timeout.
  script("lingers", "echo out; exec >&- 2>&-; sleep 0.2");
  const auto run = run_and_capture("lingers", {}, kGenerous);
  ASSERT_TRUE(run);
  EXPECT_FALSE(run->timed_out);
  EXPECT_EQ(run->standard_output, "out\n");
}

TEST_F(RunCaptureTest, MissingOrNonExecutableProgramFailsToStart) {
  EXPECT_FALSE(run_and_capture("corvane-no-such-program", {}, kGenerous));
  std::ofstream(bin_ / "plain") << "#!/bin/sh\necho hi\n";
  EXPECT_FALSE(run_and_capture("plain", {}, kGenerous));
  EXPECT_FALSE(run_and_capture("", {}, kGenerous));
  EXPECT_FALSE(run_and_capture((bin_ / "plain").string(), {}, kGenerous));  // names only
}

TEST_F(RunCaptureTest, RelativePathEntriesAreNotSearched) {
  const fs::path work = bin_ / "work";
  fs::create_directory(work);
  std::ofstream(work / "local-tool") << "#!/bin/sh\necho local\n";
  ::chmod((work / "local-tool").c_str(), 0755);
  const fs::path before = fs::current_path();
  fs::current_path(work);
  ::setenv("PATH", ":.:/usr/bin:/bin", 1);
  // The empty entry before the first colon and "." both mean the working folder, where an
  // executable local-tool lies, yet it must not be found.
  EXPECT_EQ(find_system_program("local-tool"), std::nullopt);
  // Goes back before TearDown removes the folder; the EXPECT above lets a failed check still reach
  // this line.
  fs::current_path(before);
}

}  // namespace
}  // namespace corvane::platform
