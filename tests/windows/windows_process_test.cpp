// Processes on Windows: StudioMCP started directly and through a real cmd.exe launcher, in a
// job that ends the whole tree; command-line quoting; the handles a child gets; system programs.
#include <fstream>
#include <thread>

#include "bridge/session/mcp_session.hpp"
#include "fake_studio.hpp"
#include "platform/program.hpp"
#include "platform/run_capture.hpp"
#include "windows_support.hpp"

namespace corvane::windows_test {
namespace {

using bridge::StudioBridge;
using corvane::testing::FakeStudioFolder;

constexpr std::size_t kRoomy = 16 * 1024 * 1024;  // more than any program here prints

std::shared_ptr<StudioBridge> bridge_for(const std::filesystem::path& program) {
  return std::make_shared<StudioBridge>(
      program, [](StudioBridge& b) { return *b.studio_mcp_override; }, bridge::BridgeTimings{});
}

Json echo_call() { return {{"method", "tools/call"}, {"params", {{"name", "echo"}, {"arguments", {{"n", 1}}}}}}; }

bool in_a_job(DWORD pid) {
  const platform::win32::Handle process(::OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, pid));
  BOOL inside = FALSE;
  return process.valid() && ::IsProcessInJob(process.get(), nullptr, &inside) && inside;
}

// A Studio folder whose name has blanks and the characters cmd.exe would act on outside quotes.
class Launcher : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fake_.dir() / L"Roblox Studio (x86) & more";
    std::filesystem::create_directory(folder_);
    launcher_ = folder_ / L"mcp.bat";
    // As Studio writes it: the executable beside the launcher, through %~dp0.
    std::filesystem::copy_file(fake_.executable(), folder_ / L"StudioMCP.exe");
    std::ofstream(folder_ / L"fake-studiomcp.json") << R"({"starts": "starts.log"})";
    std::ofstream(launcher_, std::ios::binary) << "@echo off\r\n\"%~dp0StudioMCP.exe\" %*\r\n";
  }
  std::vector<DWORD> starts() const {
    std::vector<DWORD> pids;
    std::ifstream in(folder_ / L"starts.log");
    for (DWORD pid = 0; in >> pid;) pids.push_back(pid);
    return pids;
  }

  FakeStudioFolder fake_;
  std::filesystem::path folder_;
  std::filesystem::path launcher_;
};

TEST_F(Launcher, BatchLauncherInAFolderWithBlanksRunsThroughCmdExe) {
  auto studio = bridge_for(launcher_);
  auto session = ensure_session(*studio);
  ASSERT_TRUE(session.has_value()) << session.error();
  auto answer = send_request(**session, studio->take_request_id(), echo_call(), 20s);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ((*answer)["result"]["echo"]["arguments"], (Json{{"n", 1}}));

  ASSERT_EQ(starts().size(), 1u);
  const DWORD server = starts()[0];
  const auto launcher = static_cast<DWORD>((*session)->child().pid());
  EXPECT_NE(server, launcher);  // cmd.exe started StudioMCP as its child
  EXPECT_TRUE(running(launcher));
  EXPECT_TRUE(in_a_job(server));
}

TEST_F(Launcher, KillingTheLauncherEndsItsStudioMcpThroughTheJob) {
  auto studio = bridge_for(launcher_);
  auto session = ensure_session(*studio);
  ASSERT_TRUE(session.has_value()) << session.error();
  ASSERT_EQ(starts().size(), 1u);
  const DWORD server = starts()[0];
  const platform::win32::Handle server_process(::OpenProcess(SYNCHRONIZE, FALSE, server));
  ASSERT_TRUE(server_process.valid());
  ASSERT_TRUE(in_a_job(server));
  (*session)->child().end();  // ends the job: cmd.exe and what it started
  EXPECT_EQ(::WaitForSingleObject(server_process.get(), 20'000), WAIT_OBJECT_0);
  EXPECT_FALSE(running(server));
  // The session sees StudioMCP gone.
  EXPECT_EQ(send_request(**session, studio->take_request_id(), echo_call(), 20s).error(), bridge::studio_exited());
}

TEST_F(Launcher, ALauncherThatExitsTakesWhatItStartedInTheBackgroundWithIt) {
  // A launcher that starts StudioMCP in the background and exits at once: its exit ends the
  // session, and the job ends the StudioMCP it left behind.
  std::ofstream(launcher_, std::ios::binary | std::ios::trunc)
      << "@echo off\r\nstart /b \"\" \"%~dp0StudioMCP.exe\"\r\n";
  auto studio = bridge_for(launcher_);
  const auto session = ensure_session(*studio);
  ASSERT_FALSE(session.has_value());
  EXPECT_EQ(session.error().kind, ErrorKind::start_failed) << session.error();
  EXPECT_NE(session.error().sentence.find(bridge::studio_exited_text), std::string::npos) << session.error();
  for (const DWORD server : starts()) EXPECT_TRUE(eventually([&] { return !running(server); })) << server;
}

TEST_F(Launcher, APathThatCmdWouldExpandIsRefusedAndNothingStarts) {
  for (const wchar_t* name : {L"100%", L"%TEMP%"}) {
    const auto odd = fake_.dir() / name;
    std::filesystem::create_directory(odd);
    std::filesystem::copy_file(launcher_, odd / L"mcp.bat");
    auto studio = bridge_for(odd / L"mcp.bat");
    const auto session = ensure_session(*studio);
    ASSERT_FALSE(session.has_value());
    EXPECT_EQ(session.error(),
              bridge::studio_start_failed(odd / L"mcp.bat",
                                          "the path holds a character that the command interpreter acts on"));
  }
  EXPECT_TRUE(starts().empty());
}

// A drive letter that names no drive here.
std::wstring free_drive() {
  const DWORD used = ::GetLogicalDrives();
  for (wchar_t letter = L'Q'; letter <= L'Y'; ++letter)
    if ((used & (1u << (letter - L'A'))) == 0) return std::wstring(1, letter) + L":";
  ADD_FAILURE() << "every drive letter is in use";
  return L"Q:";
}

TEST(WindowsProcess, PathsThatLeadToNoFileAreNotFoundAndOtherFailuresSayWhy) {
  FakeStudioFolder fake;
  fake.write("notes.txt", "not a folder");
  std::filesystem::create_directories(fake.dir() / L"folder" / L"StudioMCP.exe");
  std::filesystem::create_directory(fake.dir() / L"text");
  fake.write("text/StudioMCP.exe", "not a program");
  struct Case {
    const char* name;
    std::filesystem::path path;
    bool not_found;
  };
  const Case cases[] = {
      {"missing folder", fake.dir() / L"nowhere" / L"StudioMCP.exe", true},
      {"missing file", fake.dir() / L"StudioMCP2.exe", true},
      {"missing launcher", fake.dir() / L"missing.bat", true},
      {"missing drive", free_drive() + L"\\Roblox\\StudioMCP.exe", true},
      {"missing drive, launcher", free_drive() + L"\\Roblox\\mcp.bat", true},
      {"a name no file can have", fake.dir() / L"bad<name" / L"StudioMCP.exe", true},
      {"a file where a folder should be", fake.dir() / L"notes.txt" / L"StudioMCP.exe", true},
      {"a folder", fake.dir() / L"folder" / L"StudioMCP.exe", false},
      {"not a program", fake.dir() / L"text" / L"StudioMCP.exe", false},
  };
  for (const Case& c : cases) {
    auto studio = bridge_for(c.path);
    const auto session = ensure_session(*studio);
    ASSERT_FALSE(session.has_value()) << c.name;
    const std::string shown = platform::path_text(c.path);
    if (c.not_found) {
      EXPECT_EQ(session.error(), bridge::studio_not_found(c.path)) << c.name;
      EXPECT_EQ(session.error().sentence, "StudioMCP was not found at " + shown + ". Is Roblox Studio installed?");
    } else {
      EXPECT_EQ(session.error().kind, ErrorKind::start_failed) << c.name << ": " << session.error();
      EXPECT_TRUE(session.error().sentence.starts_with("Could not start StudioMCP at " + shown + ": "))
          << c.name << ": " << session.error();
    }
  }
}

// Wine has no network redirector and reports no drive apart from a missing path, so the
// system's answers for drives and shares are taken as Windows gives them.
TEST(WindowsProcess, StartErrorsThatSayNoFileIsThere) {
  struct Case {
    DWORD error;
    bool no_file;
  };
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, true},
      {ERROR_PATH_NOT_FOUND, true},
      {ERROR_INVALID_DRIVE, true},
      {ERROR_BAD_NETPATH, true},
      {ERROR_BAD_NET_NAME, true},
      {ERROR_INVALID_NAME, true},
      {ERROR_ACCESS_DENIED, false},
      {ERROR_BAD_EXE_FORMAT, false},
      {ERROR_SHARING_VIOLATION, false},
      // The working folder is gone, not the program.
      {ERROR_DIRECTORY, false},
      {ERROR_NOT_ENOUGH_MEMORY, false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::win32::names_no_file(c.error), c.no_file) << c.error;
}

TEST(WindowsProcess, ArgumentsArriveAsGivenWhateverTheirBlanksQuotesAndBackslashes) {
  const std::vector<std::string> args = {"plain",
                                         "two words",
                                         "",
                                         "a\"b",
                                         "trailing\\",
                                         "with space\\",
                                         "\\\\server\\share",
                                         "tab\there",
                                         "caf\xC3\xA9",
                                         "-Command",
                                         "(Get-Process -Name X | Select-Object -First 1)"};
  std::vector<std::string> call{"--print-arguments"};
  call.insert(call.end(), args.begin(), args.end());
  const auto done = run_to_end(corvane::testing::fake_studiomcp_program(), call);
  std::string expected;
  for (const auto& arg : args) expected += arg + "\n";
  EXPECT_EQ(done.out, expected);
}

TEST(WindowsProcess, OnlyThePipeEndsAreInherited) {
  // An inheritable pipe of ours: a child that inherited its write end would keep it open.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  ASSERT_TRUE(::CreatePipe(&read, &write, &inheritable, 0));
  const platform::win32::Handle read_end(read);
  platform::win32::Handle write_end(write);
  FakeStudioFolder fake;
  auto child = platform::ChildProcess::spawn(fake.executable());  // reads standard input until its end
  ASSERT_TRUE(child.has_value()) << child.error().message;
  write_end.reset();
  DWORD got = 0;
  char byte = 0;
  EXPECT_FALSE(::ReadFile(read_end.get(), &byte, 1, &got, nullptr));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));  // nobody else holds it
  EXPECT_EQ(*child->try_wait(), std::nullopt);                         // still running, on our pipes only
}

TEST(WindowsProcess, BatchFilesAreNeverStartedWithArgumentQuoting) {
  FakeStudioFolder fake;
  fake.write("run.cmd", "@echo hello\r\n");
  for (const char* name : {"run.cmd", "RUN.CMD", "x.Bat"}) {
    const auto child = platform::ChildProcess::spawn(fake.dir() / name, {"& echo injected"});
    ASSERT_FALSE(child.has_value()) << name;
    EXPECT_EQ(child.error().kind, platform::SpawnError::Kind::other);
  }
}

TEST(WindowsProcess, ExitCodesAndKill) {
  FakeStudioFolder fake(Json::parse(R"({"at_start": [{"exit": 7}]})"));
  auto child = platform::ChildProcess::spawn(fake.executable());
  ASSERT_TRUE(child.has_value());
  EXPECT_EQ(child->wait()->code, 7);
  EXPECT_EQ(child->wait()->code, 7);  // again: the same status
  EXPECT_TRUE(child->kill());         // after the wait: nothing, and no error

  fake.set_scenario(Json::object());
  auto lingering = platform::ChildProcess::spawn(fake.executable());
  ASSERT_TRUE(lingering.has_value());
  EXPECT_EQ(*lingering->try_wait(), std::nullopt);
  ASSERT_TRUE(lingering->kill());
  EXPECT_TRUE(lingering->wait()->code.has_value());
  EXPECT_FALSE(lingering->wait()->signal.has_value());
}

TEST(WindowsSystemPrograms, FoundByAbsolutePathInTheSystemFolderOnly) {
  const auto system = platform::win32::system_folder();
  EXPECT_EQ(platform::find_system_program("reg.exe"), system / L"reg.exe");
  EXPECT_EQ(platform::find_system_program("cmd.exe"), system / L"cmd.exe");
  EXPECT_EQ(platform::batch_interpreter(), system / L"cmd.exe");
  if (const auto powershell = platform::find_system_program("powershell.exe")) {
    EXPECT_EQ(*powershell, system / L"WindowsPowerShell" / L"v1.0" / L"powershell.exe");
  }
  for (const char* name : {"", "..\\reg.exe", "C:reg.exe", "sub/reg.exe", "corvane-no-such-tool.exe"})
    EXPECT_EQ(platform::find_system_program(name), std::nullopt) << name;

  // A program of the same name early on PATH is never taken.
  FakeStudioFolder fake;
  std::filesystem::copy_file(fake.executable(), fake.dir() / L"corvane-path-tool.exe");
  const auto path = platform::process_environment().lookup("PATH").value_or("");
  corvane::testing::set_env("PATH", platform::path_text(fake.dir()) + ";" + path);
  EXPECT_EQ(platform::find_system_program("corvane-path-tool.exe"), std::nullopt);
  EXPECT_FALSE(platform::run_and_capture("corvane-path-tool.exe", {}, 10s, kRoomy).has_value());
}

TEST(WindowsSystemPrograms, OutputIsCapturedAndAHungTreeIsKilledAtTheLimit) {
  const auto echoed = platform::run_and_capture("cmd.exe", {"/d", "/c", "echo hello& echo oops 1>&2"}, 20s, kRoomy);
  ASSERT_TRUE(echoed.has_value()) << echoed.error();
  EXPECT_FALSE(echoed->timed_out);
  EXPECT_EQ(echoed->standard_output, "hello\r\n");  // standard error is dropped

  // cmd.exe waits for a program that holds the pipes and never ends: both go at the limit.
  FakeStudioFolder fake;
  const auto before = std::chrono::steady_clock::now();
  const auto hung = platform::run_and_capture(
      "cmd.exe", {"/d", "/c", platform::path_text(fake.executable()) + " --hold"}, 1500ms, kRoomy);
  ASSERT_TRUE(hung.has_value()) << hung.error();
  EXPECT_TRUE(hung->timed_out);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 15s);
}

// A program that prints without end through cmd.exe is ended at the output limit, long before
// its time is up, with the first bytes up to the limit kept.
TEST(WindowsSystemPrograms, OutputPastTheLimitEndsTheProgramWithItsFirstBytesKept) {
  constexpr std::size_t kLimit = 64 * 1024;
  corvane::testing::set_env("CORVANE_FAKE_FLOOD", "powershell");
  const auto flood =
      platform::run_and_capture("cmd.exe", {"/d", "/c", platform::path_text(CORVANE_FAKE_POWERSHELL)}, 60s, kLimit);
  corvane::testing::set_env("CORVANE_FAKE_FLOOD", std::nullopt);
  ASSERT_TRUE(flood.has_value()) << flood.error();
  EXPECT_TRUE(flood->output_full);
  EXPECT_FALSE(flood->timed_out);
  std::string expected;
  while (expected.size() < kLimit) expected += "WARNING: more output\r\n";
  expected.resize(kLimit);
  ASSERT_EQ(flood->standard_output.size(), kLimit);  // a short message when more was kept
  EXPECT_EQ(flood->standard_output, expected);
}

}  // namespace
}  // namespace corvane::windows_test

namespace corvane::windows_test {
namespace {

TEST(WindowsProcess, AnExitWatchSeesTheEndWithoutTheChildObject) {
  corvane::testing::FakeStudioFolder fake(Json::parse(R"({"at_start": [{"delay_ms": 200}, {"exit": 3}]})"));
  auto child = platform::ChildProcess::spawn(fake.executable());
  ASSERT_TRUE(child.has_value());
  auto watch = child->take_exit_watch();
  ASSERT_TRUE(watch.is_valid());
  EXPECT_FALSE(child->take_exit_watch().is_valid());  // taken once
  std::thread waiter([watch = std::move(watch)]() mutable { EXPECT_TRUE(watch.wait()); });
  waiter.join();
  EXPECT_EQ(child->try_wait()->value().code, 3);
}

TEST(WindowsProcess, EndingAllChildrenEndsTheirWholeJobs) {
  corvane::testing::FakeStudioFolder fake(Json::parse(R"({"at_start": [{"grandchild": "held.pid"}]})"));
  auto child = platform::ChildProcess::spawn(fake.executable());
  ASSERT_TRUE(child.has_value());
  ASSERT_TRUE(eventually([&] { return !fake.numbers("held.pid").empty(); }));
  const auto held = static_cast<DWORD>(fake.numbers("held.pid")[0]);
  EXPECT_TRUE(running(held));
  platform::end_all_children();
  EXPECT_TRUE(child->wait().has_value());
  EXPECT_TRUE(eventually([&] { return !running(held); }));
  EXPECT_TRUE(platform::ChildProcess::spawn(fake.executable(), {"--print-arguments"}).has_value());  // still starts
}

}  // namespace
}  // namespace corvane::windows_test

namespace corvane::windows_test {
namespace {

TEST(WindowsProgram, OwnFileDetachedStartsAndBigStacks) {
  const auto self = platform::own_executable();
  ASSERT_TRUE(self.has_value());
  EXPECT_EQ(self->filename(), L"windows_tests.exe");

  corvane::testing::FakeStudioFolder fake(Json::parse(R"({"at_start": [{"exit": 0}]})"));
  ASSERT_TRUE(platform::start_detached(fake.executable(), {platform::path_text(fake.executable())}));
  EXPECT_TRUE(eventually([&] { return fake.starts().size() == 1; }));
  EXPECT_FALSE(platform::start_detached(fake.dir() / L"missing.exe", {"missing.exe"}));

  // Deep enough to overflow the default 1 MiB stack, and what the job throws comes back.
  std::size_t depth = 0;
  const std::function<void(std::size_t)> dive = [&](std::size_t left) {
    volatile char frame[4096] = {};
    frame[0] = 1;
    if (left > 0) dive(left - 1);
    depth += static_cast<std::size_t>(frame[0]);
  };
  ASSERT_TRUE(platform::run_on_thread_with_stack(8u << 20, [&] { dive(1000); }));
  EXPECT_EQ(depth, 1001u);
  EXPECT_THROW((void)platform::run_on_thread_with_stack(1u << 20, [] { throw std::runtime_error("x"); }),
               std::runtime_error);
}

}  // namespace
}  // namespace corvane::windows_test
