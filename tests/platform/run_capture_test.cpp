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
constexpr std::size_t kRoomy = 16 * 1024 * 1024;  // more than any case here prints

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

  // The kill is on its way to `pid` too: it ends without anyone else touching it.
  static void expect_ends(int pid) {
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0u));
    if (handle < 0) {
      EXPECT_EQ(errno, ESRCH);  // gone already
      return;
    }
    pollfd ended{handle, POLLIN, 0};
    EXPECT_EQ(::poll(&ended, 1, 30'000), 1) << "process " << pid << " still runs";
    ::close(handle);
  }

  fs::path bin_;
};

TEST_F(RunCaptureTest, CollectsStandardOutputWithArgumentsKeptWhole) {
  script("echoer", R"(for a in "$@"; do printf '[%s]\n' "$a"; done; echo ignored >&2; exit 3)");
  const auto run = run_and_capture("echoer", {"query", "HKCU\\Software\\Classes", "two words", ""}, kGenerous, kRoomy);
  ASSERT_TRUE(run) << run.error();
  EXPECT_FALSE(run->timed_out);
  EXPECT_EQ(run->standard_output, "[query]\n[HKCU\\Software\\Classes]\n[two words]\n[]\n");
}

TEST_F(RunCaptureTest, WindowsProgramNameFindsTheProgramWithoutExtension) {
  script("reg", "echo from reg");
  EXPECT_EQ(find_system_program("reg.exe"), bin_ / "reg");
  EXPECT_EQ(find_system_program("REG.EXE"), std::nullopt);  // names are case-sensitive here
  const auto run = run_and_capture("reg.exe", {}, kGenerous, kRoomy);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->standard_output, "from reg\n");
}

TEST_F(RunCaptureTest, StandardInputReadsAsEmpty) {
  script("reader", "cat; echo done");
  const auto run = run_and_capture("reader", {}, kGenerous, kRoomy);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->standard_output, "done\n");
}

TEST_F(RunCaptureTest, AFullErrorStreamDoesNotStallTheRun) {
  // Four megabytes on standard error before the first byte of output: far beyond a pipe's
  // buffer, so a runner that read only standard output would wait for ever. Standard error is
  // dropped, so none of it counts against the output limit.
  script("noisy", "head -c 4194304 /dev/zero >&2; echo after");
  const auto run = run_and_capture("noisy", {}, kGenerous, 64 * 1024);
  ASSERT_TRUE(run);
  EXPECT_FALSE(run->timed_out);
  EXPECT_FALSE(run->output_full);
  EXPECT_EQ(run->standard_output, "after\n");
}

TEST_F(RunCaptureTest, LargeOutputUpToTheLimitArrivesWhole) {
  script("big", "head -c 3000000 /dev/zero | tr '\\0' x");
  const auto run = run_and_capture("big", {}, kGenerous, 3000000);
  ASSERT_TRUE(run);
  EXPECT_FALSE(run->output_full);
  EXPECT_FALSE(run->timed_out);
  EXPECT_EQ(run->standard_output, std::string(3000000, 'x'));
}

// A program past the output limit is ended there, however long it was given, and only the
// first bytes up to the limit are kept; the job of whatever still holds the pipes goes with it.
TEST_F(RunCaptureTest, OutputPastTheLimitEndsTheProgramWithItsFirstBytesKept) {
  constexpr std::size_t kLimit = 64 * 1024;
  const fs::path marker = bin_ / "writer.pid";
  std::string endless;  // what `yes 0123456` prints, to the limit
  while (endless.size() < kLimit) endless += "0123456\n";
  endless.resize(kLimit);
  struct Case {
    const char* name;
    std::string body;
    std::string expected;
  };
  const Case cases[] = {
      {"one byte past, then ends", "head -c " + std::to_string(kLimit + 1) + " /dev/zero | tr '\\0' x",
       std::string(kLimit, 'x')},
      {"prints without end from a child that holds the pipes", "yes 0123456 & echo $! > " + marker.string() + "; wait",
       endless},
      {"prints without end on both streams", "yes error >&2 & exec yes 0123456", endless},
  };
  for (const Case& c : cases) {
    fs::remove(marker);
    script("flood", c.body);
    const auto run = run_and_capture("flood", {}, kGenerous, kLimit);
    ASSERT_TRUE(run) << c.name;
    EXPECT_TRUE(run->output_full) << c.name;
    EXPECT_FALSE(run->timed_out) << c.name;
    EXPECT_EQ(run->standard_output.size(), kLimit) << c.name;  // a short message when more was kept
    if (run->standard_output.size() == kLimit) {
      EXPECT_EQ(run->standard_output, c.expected) << c.name;
    }
    if (std::ifstream pid_file(marker); pid_file) {
      int writer = 0;
      ASSERT_TRUE(pid_file >> writer) << c.name;
      expect_ends(writer);
    }
  }
}

TEST_F(RunCaptureTest, HungProgramIsKilledWithItsGroupAtTheLimit) {
  // The grandchild holds both pipes open; only killing the whole group ends the run.
  const fs::path marker = bin_ / "grandchild.pid";
  script("hung", "echo partial; sleep 600 & echo $! > " + marker.string() + "; wait");
  const auto run = run_and_capture("hung", {}, 300ms, kRoomy);
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->timed_out);
  EXPECT_EQ(run->standard_output, "partial\n");

  std::ifstream pid_file(marker);
  int grandchild = 0;
  ASSERT_TRUE(pid_file >> grandchild);
  expect_ends(grandchild);
}

TEST_F(RunCaptureTest, ProgramThatClosesItsStreamsIsStillWaitedFor) {
  script("lingers", "echo out; exec >&- 2>&-; sleep 0.2");
  const auto run = run_and_capture("lingers", {}, kGenerous, kRoomy);
  ASSERT_TRUE(run);
  EXPECT_FALSE(run->timed_out);
  EXPECT_EQ(run->standard_output, "out\n");
}

TEST_F(RunCaptureTest, MissingOrNonExecutableProgramFailsToStart) {
  EXPECT_FALSE(run_and_capture("corvane-no-such-program", {}, kGenerous, kRoomy));
  std::ofstream(bin_ / "plain") << "#!/bin/sh\necho hi\n";
  EXPECT_FALSE(run_and_capture("plain", {}, kGenerous, kRoomy));
  EXPECT_FALSE(run_and_capture("", {}, kGenerous, kRoomy));
  EXPECT_FALSE(run_and_capture((bin_ / "plain").string(), {}, kGenerous, kRoomy));  // names only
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
