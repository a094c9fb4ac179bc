// The registry, known folders, environment, sealed session files and file replacement on
// Windows, against the real system.
#include <fstream>
#include <sstream>

#include "bridge/bridge_timings.hpp"
#include "bridge/discovery/discovery.hpp"
#include "bridge/discovery/path_text.hpp"
#include "common/text.hpp"
#include "host/app_data.hpp"
#include "host/hardware_id.hpp"
#include "host/identity_files.hpp"
#include "platform/environment.hpp"
#include "platform/file_replace.hpp"
#include "platform/files.hpp"
#include "platform/known_folders.hpp"
#include "platform/machine_guid.hpp"
#include "platform/private_files.hpp"
#include "platform/protected_data.hpp"
#include "platform/sha256.hpp"
#include "test_system.hpp"
#include "windows_support.hpp"

namespace corvane::windows_test {
namespace {

namespace fs = std::filesystem;
using corvane::testing::set_env;

// 43 characters drawn only from letters, digits, '-' and '_'. The second token, in the replacement
// test, has the same length and alphabet, so those two saves differ in content alone.
const std::string kToken = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_9";

using corvane::testing::read_bytes;
using corvane::testing::write_bytes;

// Adds UTF-8 path text to the shared helper. The registry test compares these texts with what
// discovery answers, so both are put together with bridge::join_path rather than by hand.
class TempFolder : public corvane::testing::TempFolder {
 public:
  TempFolder() : corvane::testing::TempFolder("corvane-windows-") {}
  std::string text(const std::string& relative = "") const {
    return relative.empty() ? platform::path_text(path()) : bridge::join_path(platform::path_text(path()), relative);
  }
};

// Lies under HKEY_CURRENT_USER, so writing it needs no administrator rights. The test deletes from
// the roblox-studio level, which takes shell, open and command with it.
constexpr const char* kHandlerKey = "HKCU\\Software\\Classes\\roblox-studio\\shell\\open\\command";

// The path followed is: handler command, launcher path, the Versions folder beside the launcher,
// then the StudioMCP.exe with the latest write time. Everything the search may meet is built
// first, and the handler is registered last.
TEST(WindowsRegistry, UrlHandlerWrittenWithRegAddLeadsToTheNewestVersionFolder) {
  TempFolder studio;
  const TempFolder empty;
  // Nothing else to find: the install roots are empty folders (until the end of the test).
  std::vector<std::pair<const char*, std::optional<std::string>>> saved;
  for (const char* root : {"LOCALAPPDATA", "ProgramFiles(x86)", "ProgramFiles"}) {
    // A variable that was not set is saved as nullopt, and set_env with nullopt removes it again.
    // Restoring therefore gives back "missing" and not "empty".
    saved.emplace_back(root, platform::process_environment().lookup(root));
    set_env(root, empty.text());
  }
  fs::create_directories(studio.path() / L"Roblox" / L"Versions" / L"version-1");
  fs::create_directories(studio.path() / L"Roblox" / L"Versions" / L"version-2");
  const auto older = studio.text("Roblox\\Versions\\version-1\\StudioMCP.exe");
  const auto newer = studio.text("Roblox\\Versions\\version-2\\StudioMCP.exe");
  write_bytes(platform::native_path(older), "");
  write_bytes(platform::native_path(newer), "");
  // The times are set by hand, 100 seconds apart. Files written one straight after the other could
  // otherwise carry nearly equal times and leave the choice open.
  ASSERT_TRUE(corvane::testing::set_file_time(platform::native_path(older), 1'700'000'000));
  ASSERT_TRUE(corvane::testing::set_file_time(platform::native_path(newer), 1'700'000'100));
  // The handler names Studio's launcher, which has no StudioMCP beside it.
  const auto launcher = studio.text("Roblox\\RobloxStudioLauncherBeta.exe");
  write_bytes(platform::native_path(launcher), "");

  // /ve writes the key's unnamed default value, and /f overwrites without asking: run_to_end
  // closes the child's standard input, so a question could not be answered. The stored command is
  // the quoted launcher path followed by %1.
  ASSERT_TRUE(reg({"add", kHandlerKey, "/ve", "/t", "REG_SZ", "/d", "\"" + launcher + "\" %1", "/f"}));
  auto studio_bridge = std::make_shared<bridge::StudioBridge>(
      std::nullopt, [](bridge::StudioBridge& b) { return bridge::choose_studio_mcp_executable(b); });
  // The answer is taken while the key and the emptied roots are still in place. Only then is the
  // system put back, and the comparison comes last.
  const auto chosen = bridge::choose_studio_mcp_path_text(*studio_bridge);
  (void)reg({"delete", "HKCU\\Software\\Classes\\roblox-studio", "/f"});
  // WindowsKnownFolders expects the real LOCALAPPDATA, and it may run later in this same process,
  // so the roots must be put back here.
  for (const auto& [name, value] : saved) set_env(name, value);
  EXPECT_EQ(chosen, newer);
}

const fs::path kFakePowerShell = CORVANE_FAKE_POWERSHELL;

// Our stand-in in the place where the system keeps powershell.exe, for one test; the system's
// own comes back after it. Only a prefix made for the tests lets a test write there.
class FakePowerShellInstalled {
 public:
  FakePowerShellInstalled()
      : target_(platform::win32::system_folder() / L"WindowsPowerShell" / L"v1.0" / L"powershell.exe") {
    std::error_code error;
    fs::create_directories(target_.parent_path(), error);
    if (fs::exists(target_, error)) original_ = read_bytes(target_);
    // Another test's discovery may be running the program at this moment.
    installed_ = corvane::testing::eventually(
        [&] { return ::CopyFileW(kFakePowerShell.c_str(), target_.c_str(), FALSE) != 0; }, 10s);
  }
  FakePowerShellInstalled(const FakePowerShellInstalled&) = delete;
  FakePowerShellInstalled& operator=(const FakePowerShellInstalled&) = delete;
  ~FakePowerShellInstalled() {
    if (!installed_ || !original_) return;
    (void)corvane::testing::eventually(
        [&] {
          write_bytes(target_, *original_);
          return read_bytes(target_) == *original_;
        },
        10s);
  }
  bool installed() const { return installed_; }

 private:
  fs::path target_;
  std::optional<std::string> original_;
  bool installed_ = false;
};

// The install roots point at a folder of the test's own while it lives, empty unless the test
// adds to it, so that only the programs and what the test installs answer.
class TestInstallRoots {
 public:
  TestInstallRoots() {
    for (const char* root : {"LOCALAPPDATA", "ProgramFiles(x86)", "ProgramFiles"}) {
      saved_.emplace_back(root, platform::process_environment().lookup(root));
      set_env(root, folder_.text());
    }
  }
  TestInstallRoots(const TestInstallRoots&) = delete;
  TestInstallRoots& operator=(const TestInstallRoots&) = delete;
  ~TestInstallRoots() {
    for (const auto& [name, value] : saved_) set_env(name, value);
  }
  // An empty file at `relative` below the roots; returns its path text.
  std::string install(const std::string& relative) const {
    std::string text = folder_.text(relative);
    fs::create_directories(platform::native_path(text).parent_path());
    write_bytes(platform::native_path(text), "");
    return text;
  }

 private:
  TempFolder folder_;
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// PowerShell's query of the running Studio, with the system's command-line quoting between us
// and it: a slow first start within the limit is waited for, a PowerShell that hangs after it
// has answered is ended at the limit with its answer kept, and one that prints more than
// discovery keeps is ended there with the lines it had finished kept.
TEST(WindowsDiscovery, PowerShellIsHeardOutAndWhatItPrintedBeforeTheLimitCounts) {
  const FakePowerShellInstalled powershell;
  if (!powershell.installed()) GTEST_SKIP() << "the system folder cannot be written here";
  const TestInstallRoots roots;
  // Next in line after PowerShell, and before the registry, which other tests may write.
  const std::string installed = roots.install("Roblox\\Versions\\v\\StudioMCP.exe");
  TempFolder studio;
  fs::create_directories(studio.path() / L"version-1");
  const auto studio_exe = studio.text("version-1\\RobloxStudioBeta.exe");
  const auto studio_mcp = studio.text("version-1\\StudioMCP.exe");
  write_bytes(platform::native_path(studio_exe), "");
  write_bytes(platform::native_path(studio_mcp), "");
  const auto log = studio.path() / L"tools.log";
  set_env("CORVANE_FAKE_TOOL_LOG", platform::path_text(log));
  set_env("CORVANE_FAKE_STUDIO_PROCESS", studio_exe);
  // Cut off there, the path's line would name Studio's folder, which holds StudioMCP.exe.
  const std::size_t up_to_folder = bridge::discovery_output_limit - studio.text("version-1").size();

  struct Case {
    const char* name;
    std::optional<std::chrono::milliseconds> limit;  // none: the product's own
    std::optional<std::string> delay_ms, hang_after, padding, flood;
    std::string expected;
  };
  // The product's limit is long enough for a cold start on a slow machine.
  const Case cases[] = {
      {"answers after 12 s", std::nullopt, "12000", std::nullopt, std::nullopt, std::nullopt, studio_mcp},
      {"answers, then hangs", 5s, std::nullopt, "powershell", std::nullopt, std::nullopt, studio_mcp},
      {"answers, then prints without end", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "powershell",
       studio_mcp},
      {"answers past the output limit", std::nullopt, std::nullopt, std::nullopt,
       std::to_string(bridge::discovery_output_limit), std::nullopt, installed},
      {"is cut off in the answer's line", std::nullopt, std::nullopt, std::nullopt, std::to_string(up_to_folder),
       "powershell", installed},
  };
  for (const Case& c : cases) {
    bridge::BridgeTimings timings;
    if (c.limit) timings.discovery_helper_limit = *c.limit;
    set_env("CORVANE_FAKE_DELAY_MS", c.delay_ms);
    set_env("CORVANE_FAKE_HANG_AFTER", c.hang_after);
    set_env("CORVANE_FAKE_PADDING", c.padding);
    set_env("CORVANE_FAKE_FLOOD", c.flood);
    auto studio_bridge = std::make_shared<bridge::StudioBridge>(
        std::nullopt, [](bridge::StudioBridge& b) { return bridge::choose_studio_mcp_executable(b); }, timings);
    EXPECT_EQ(bridge::choose_studio_mcp_path_text(*studio_bridge), c.expected) << c.name;
    EXPECT_EQ(read_bytes(log),
              "powershell|-NoProfile|-NonInteractive|-WindowStyle|Hidden|-Command|(Get-Process -Name "
              "RobloxStudioBeta -ErrorAction SilentlyContinue | Select-Object -First 1 -ExpandProperty Path)\n")
        << c.name;
    fs::remove(log);
  }
  for (const char* name : {"CORVANE_FAKE_TOOL_LOG", "CORVANE_FAKE_STUDIO_PROCESS", "CORVANE_FAKE_DELAY_MS",
                           "CORVANE_FAKE_HANG_AFTER", "CORVANE_FAKE_PADDING", "CORVANE_FAKE_FLOOD"})
    set_env(name, std::nullopt);
}

TEST(WindowsRegistry, MachineGuidIsReadAsStoredAndGivesTheHardwareId) {
  const auto stored = platform::read_machine_guid();
  ASSERT_TRUE(stored.has_value());  // wine makes one with every prefix
  EXPECT_EQ(stored->kind, platform::GuidValueKind::text);
  const auto guid = host::normalise_machine_guid(*stored);
  ASSERT_TRUE(guid.has_value()) << utf16_to_utf8(stored->units);
  const auto id = host::hardware_device_id(platform::read_machine_guid);
  EXPECT_EQ(id, platform::sha256_hex(std::string(host::kHardwareIdPrefix) + *guid));
}

TEST(WindowsKnownFolders, DataFolderIsTheRoamingKnownFolderWhateverTheEnvironmentSays) {
  const auto profile = platform::process_environment().lookup("USERPROFILE");
  ASSERT_TRUE(profile.has_value());
  const auto folder = platform::user_data_folder();
  ASSERT_TRUE(folder.has_value());
  // The expected path is built from USERPROFILE and so holds for a profile whose Roaming folder
  // has not been redirected elsewhere.
  EXPECT_EQ(*folder, platform::native_path(*profile) / L"AppData" / L"Roaming");
  // Changed only after the first answer was taken: the second call must give the same folder
  // although APPDATA now names another.
  set_env("APPDATA", "C:\\somewhere\\else");
  EXPECT_EQ(platform::user_data_folder(), folder);
  EXPECT_EQ(host::AppData::from_system().folder, *folder / L"com.corvane.builder");
  // Discovery's local root is the system's local application-data folder.
  EXPECT_EQ(platform::process_environment().lookup("LOCALAPPDATA"),
            platform::path_text(platform::native_path(*profile) / L"AppData" / L"Local"));
}

TEST(WindowsEnvironment, NamesIgnoreLetterCaseAndTextIsUtf8) {
  // The text holds a two-byte and a four-byte UTF-8 character. The second lies outside the basic
  // plane and takes a surrogate pair in UTF-16, so a conversion that handles single units only
  // would fail here.
  set_env("CorvaneMixedCase", "caf\xC3\xA9 \xF0\x9F\x98\x80");
  const auto& env = platform::process_environment();
  EXPECT_EQ(env.lookup("CORVANEMIXEDCASE"), "caf\xC3\xA9 \xF0\x9F\x98\x80");
  EXPECT_EQ(env.lookup("corvanemixedcase"), env.lookup("CorvaneMixedCase"));
  bool listed = false;
  // Lookup ignores case, but the listing must give the name in the case it was set with, hence the
  // exact comparison.
  for (const auto& entry : env.entries())
    if (entry.name == "CorvaneMixedCase") listed = entry.value == "caf\xC3\xA9 \xF0\x9F\x98\x80";
  EXPECT_TRUE(listed);
  // Set-but-empty and missing must stay apart. GetEnvironmentVariableW returns 0 for both, and
  // only the last error tells them from each other.
  set_env("CorvaneEmpty", "");
  EXPECT_EQ(env.lookup("CorvaneEmpty"), "");
  set_env("CorvaneEmpty", std::nullopt);
  EXPECT_EQ(env.lookup("CorvaneEmpty"), std::nullopt);
  // '=' separates name from value in the environment block, so a name containing it is answered as
  // missing.
  EXPECT_EQ(env.lookup("A=B"), std::nullopt);
}

// GoogleTest builds a new fixture for each test, so each starts with its own temporary folder. The
// application folder inside it does not exist yet, and the first save has to create it.
class SessionFile : public ::testing::Test {
 protected:
  fs::path file() const { return temp_.path() / L"com.corvane.builder" / L"cloud-session"; }
  host::AppData app() const { return {temp_.path() / L"com.corvane.builder"}; }
  TempFolder temp_;
};

TEST_F(SessionFile, TokenIsSealedForTheUserAndReadBack) {
  ASSERT_TRUE(host::cloud_session_save(app(), kToken));
  const std::string bytes = read_bytes(file());
  EXPECT_EQ(bytes.find(kToken), std::string::npos) << "the token is on disk in the clear";
  EXPECT_EQ(platform::unseal_for_user(bytes), kToken);
  EXPECT_FALSE(fs::exists(file().string() + ".tmp"));
  // The outer value says whether loading worked, the inner optional whether there is a session.
  // After the clear below, loading still succeeds and the inner one is empty.
  EXPECT_EQ(*host::cloud_session_load(app()), kToken);
  ASSERT_TRUE(host::cloud_session_clear(app()));
  EXPECT_EQ(*host::cloud_session_load(app()), std::nullopt);
}

TEST_F(SessionFile, AFileThatCannotBeUnsealedCountsAsNoSessionAndIsCleared) {
  ASSERT_TRUE(host::cloud_session_save(app(), kToken));
  std::string bytes = read_bytes(file());
  // XOR with a non-zero constant changes the byte whatever it was, so the damage is certain on
  // every run.
  bytes.back() = static_cast<char>(bytes.back() ^ 0x5A);  // the seal's own check fails
  // Three kinds of damage: one altered byte at full length, a cut after 20 bytes, and a four-byte
  // file. The last needs its explicit length, because without it the string would end at the first
  // zero byte.
  for (const std::string& damaged : {bytes, bytes.substr(0, 20), std::string("\x01\x00\x00\x00", 4)}) {
    // Written anew in each round, since the load before it has removed the file.
    write_bytes(file(), damaged);
    const auto loaded = host::cloud_session_load(app());
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(*loaded, std::nullopt);
    EXPECT_FALSE(fs::exists(file()));
  }
}

TEST_F(SessionFile, APlainFileIsReadOnceAndKeptSealedFromThen) {
  // No save has run in this test, so the folder must be made before the file can be written
  // directly.
  fs::create_directories(file().parent_path());
  write_bytes(file(), kToken + "\r\n");
  EXPECT_EQ(*host::cloud_session_load(app()), kToken);
  EXPECT_EQ(platform::unseal_for_user(read_bytes(file())), kToken);  // rewritten sealed
  EXPECT_EQ(*host::cloud_session_load(app()), kToken);
  // Plain text that is no token is still answered as it stands, and left alone.
  write_bytes(file(), " \t");
  EXPECT_EQ(*host::cloud_session_load(app()), "");
  EXPECT_EQ(read_bytes(file()), " \t");
}

TEST(WindowsFiles, ReplaceSucceedsWhileTheTargetIsOpenForReading) {
  TempFolder temp;
  const auto target = temp.path() / L"studio-mcp-path";
  ASSERT_TRUE(platform::replace_file(target, "old"));
  // Open as our own readers open files: sharing reading, writing and deletion.
  const platform::win32::Handle reader(::CreateFileW(target.c_str(), GENERIC_READ,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(reader.valid());
  ASSERT_TRUE(platform::replace_file(target, "new", {.flush = true}));
  EXPECT_EQ(*platform::read_whole_file(target), "new");
  const auto names = platform::list_folder(temp.path());
  ASSERT_TRUE(names.has_value());
  for (const std::string& name : *names)
    EXPECT_FALSE(platform::is_temporary_name_of(target, name)) << name;  // no temporary stays
  char buffer[8] = {};
  DWORD got = 0;
  ASSERT_TRUE(::ReadFile(reader.get(), buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(std::string(buffer, got), "old");  // the reader keeps what it opened

  // The same while our own reader is part-way through the file, for the sealed token too.
  host::AppData app{temp.path()};
  ASSERT_TRUE(host::cloud_session_save(app, kToken));
  const platform::win32::Handle token_reader(::CreateFileW((temp.path() / L"cloud-session").c_str(), GENERIC_READ,
                                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                           nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(token_reader.valid());
  ASSERT_TRUE(host::cloud_session_save(app, "ZYXWVUTSRQPONMLKJIHGFEDCBAzyxwvutsrqponm-_0"));
  EXPECT_EQ(*host::cloud_session_load(app), "ZYXWVUTSRQPONMLKJIHGFEDCBAzyxwvutsrqponm-_0");
}

TEST(WindowsFiles, AReaderThatRefusesDeletionKeepsTheOldContentAndTheReplaceFailsAtTheRename) {
  TempFolder temp;
  const auto target = temp.path() / L"device-id";
  ASSERT_TRUE(platform::replace_file(target, "old"));
  // Shares reading only. Without FILE_SHARE_DELETE Windows refuses to rename over or delete the
  // file while this handle is open, yet read_whole_file below can still open it.
  const platform::win32::Handle reader(::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(reader.valid());
  const auto replaced = platform::replace_file(target, "new");
  ASSERT_FALSE(replaced.has_value());
  // The step shows how far the work got: the new content was already written elsewhere, and only
  // putting it in place failed, which is why the old content is whole.
  EXPECT_EQ(replaced.error().step, platform::ReplaceStep::rename);
  EXPECT_EQ(*platform::read_whole_file(target), "old");
}

TEST(WindowsFiles, MetadataListingAndUtf16Names) {
  TempFolder temp;
  const std::string name = "Caf\xC3\xA9 \xF0\x9F\x98\x80";
  const auto file = platform::native_path(temp.text(name + ".txt"));
  write_bytes(file, "x");
  ASSERT_TRUE(corvane::testing::set_file_time(file, 1'700'000'000));
  const auto info = platform::file_metadata(file);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->kind, platform::FileKind::regular);
  // File times count 100-nanosecond steps from 1601, and 11,644,473,600 seconds lie between that
  // and 1970. So 1,700,000,000 becomes 13,344,473,600 seconds, or 133,444,736,000,000,000 steps,
  // which needs 64 bits.
  EXPECT_EQ(info->last_write, (1'700'000'000LL + 11'644'473'600LL) * 10'000'000LL);
  EXPECT_EQ(platform::file_metadata(temp.path())->kind, platform::FileKind::directory);
  EXPECT_EQ(platform::file_metadata(temp.path() / L"missing"), std::nullopt);
  // Compares the whole list, so "." and ".." must not appear, and the folder "empty" may be made
  // only afterwards.
  EXPECT_EQ(platform::list_folder(temp.path()), std::vector<std::string>{name + ".txt"});
  EXPECT_EQ(platform::path_text(file), temp.text(name + ".txt"));
  fs::create_directory(temp.path() / L"empty");
  // An empty folder gives an empty list, a missing one gives nullopt; callers can tell the two
  // apart.
  EXPECT_EQ(platform::list_folder(temp.path() / L"empty"), std::vector<std::string>{});
  EXPECT_EQ(platform::list_folder(temp.path() / L"missing"), std::nullopt);
  EXPECT_EQ(platform::remove_file(file), platform::Removal::removed);
  EXPECT_EQ(platform::remove_file(file), platform::Removal::not_found);
}

}  // namespace
}  // namespace corvane::windows_test

namespace corvane::windows_test {
namespace {

TEST(WindowsPrivateFiles, WritesGoThroughAnExclusiveTemporaryThatNeverStays) {
  TempFolder temp;
  const auto target = temp.path() / L"cloud-session";
  ASSERT_TRUE(platform::write_private_file(target, "one", {.flush = true}));
  ASSERT_TRUE(platform::write_private_file(target, "two"));
  EXPECT_EQ(*platform::read_private_file(target), "two");
  // A folder at the target: the write fails and leaves nothing behind.
  fs::create_directory(temp.path() / L"blocked");
  EXPECT_FALSE(platform::write_private_file(temp.path() / L"blocked", "x").has_value());
  for (const auto& entry : fs::directory_iterator(temp.path()))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  // Under a file where the folder should be: nothing there, for reading and removing alike.
  EXPECT_EQ(platform::read_private_file(target / L"inside").error(), std::errc::no_such_file_or_directory);
  EXPECT_TRUE(platform::remove_private_file(target / L"inside"));
  EXPECT_TRUE(platform::remove_private_file(temp.path() / L"missing"));
  EXPECT_FALSE(platform::remove_private_file(temp.path() / L"blocked"));  // never a folder
}

TEST(WindowsPrivateFiles, OnlyRegularFilesUpToTheLimitAreRead) {
  TempFolder temp;
  EXPECT_EQ(platform::read_private_file(temp.path() / L"missing").error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(platform::read_private_file(temp.path()).error(), std::errc::invalid_argument);  // a folder
  write_bytes(temp.path() / L"big", std::string(100, 'x'));
  // The limit is inclusive: the file has 100 bytes, so 99 refuses it and 100 reads it whole.
  // Nothing is cut short to fit.
  EXPECT_EQ(platform::read_private_file(temp.path() / L"big", 99).error(), std::errc::file_too_large);
  EXPECT_EQ(platform::read_private_file(temp.path() / L"big", 100)->size(), 100u);
  // The length 8 keeps the zero character inside the name: three letters, the zero, four letters.
  // "big" exists, so a name cut at the zero would wrongly succeed.
  EXPECT_EQ(platform::read_private_file(temp.path() / std::wstring(L"big\0name", 8)).error(),
            std::errc::no_such_file_or_directory);  // the system would read "big"

  EXPECT_FALSE(platform::read_regular_file(temp.path(), 1000).has_value());
  EXPECT_FALSE(platform::read_regular_file(temp.path() / L"big", 99).has_value());
  EXPECT_EQ(platform::read_regular_file(temp.path() / L"big", 100), std::string(100, 'x'));
}

// Leftovers of crashed writers go once no live writer can be about to rename them.
TEST(WindowsPrivateFiles, LeftoversOfACrashedWriterGo) {
  TempFolder temp;
  const auto target = temp.path() / L"cloud-session";
  write_bytes(target, "kept");
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const std::int64_t long_ago =
      now - std::chrono::duration_cast<std::chrono::seconds>(platform::private_leftover_age).count() - 60;
  struct Case {
    const wchar_t* name;
    std::int64_t written;
    bool goes;
  } cases[] = {
      {L"cloud-session.tmp", long_ago, true},          {L"cloud-session.Ab3xYz.tmp", long_ago, true},
      {L"cloud-session.Cd4eFg.tmp", now - 5, false},  // a live writer's
      {L"cloud-session.toolong.tmp", long_ago, false}, {L"other.Ab3xYz.tmp", long_ago, false},
  };
  for (const auto& c : cases) {
    write_bytes(temp.path() / c.name, "x");
    ASSERT_TRUE(corvane::testing::set_file_time(temp.path() / c.name, c.written));
  }
  fs::create_directory(temp.path() / L"cloud-session.folder.tmp");
  platform::remove_private_leftovers(target);
  EXPECT_TRUE(fs::exists(target));
  for (const auto& c : cases) EXPECT_EQ(!fs::exists(temp.path() / c.name), c.goes);
  EXPECT_TRUE(fs::is_directory(temp.path() / L"cloud-session.folder.tmp"));
}

}  // namespace
}  // namespace corvane::windows_test
