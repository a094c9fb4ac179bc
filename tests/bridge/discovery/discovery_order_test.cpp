// The discovery order, over real folders and our fake powershell and reg on the PATH. Linux
// only: Windows runs the system's own programs (tests/windows asks wine's reg.exe).
#ifndef _WIN32
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "bridge/bridge_timings.hpp"
#include "bridge/discovery/discovery.hpp"
#include "bridge/session/mcp_session.hpp"
#include "discovery_test_support.hpp"
#include "fake_studio.hpp"

namespace corvane::bridge {
namespace {

using namespace std::chrono_literals;
using testing::set_env;
using testing::TempTree;

const std::filesystem::path kFakeTools = std::filesystem::path(__FILE__).parent_path().parent_path() / "fake-tools";

const std::string kPowerShellRun =
    "powershell|-NoProfile|-NonInteractive|-WindowStyle|Hidden|-Command|(Get-Process -Name "
    "RobloxStudioBeta -ErrorAction SilentlyContinue | Select-Object -First 1 -ExpandProperty Path)";
const std::string kRegHkcuRun = "reg|query|HKCU\\Software\\Classes\\roblox-studio\\shell\\open\\command|/ve";
const std::string kRegHklmRun = "reg|query|HKLM\\Software\\Classes\\roblox-studio\\shell\\open\\command|/ve";

constexpr std::int64_t kT = 1'700'000'000;

class DiscoveryOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    set_env("PATH", kFakeTools.string() + ":" + (path ? path : "/usr/bin:/bin"));
    log_ = tree.root() + "/tools.log";
    set_env("CORVANE_FAKE_TOOL_LOG", log_);
    for (const char* name : {"CORVANE_FAKE_STUDIO_PROCESS", "CORVANE_FAKE_REG_HKCU", "CORVANE_FAKE_REG_HKLM",
                             "CORVANE_FAKE_HANG", "CORVANE_FAKE_HANG_AFTER", "CORVANE_FAKE_CUT",
                             "CORVANE_FAKE_DELAY_MS", "CORVANE_FAKE_PADDING", "CORVANE_FAKE_FLOOD"})
      set_env(name, std::nullopt);
    local = tree.folder("Local");
    program_files_x86 = tree.folder("PF86");
    program_files = tree.folder("PF");
    set_env("LOCALAPPDATA", local);
    set_env("ProgramFiles(x86)", program_files_x86);
    set_env("ProgramFiles", program_files);
  }

  std::string choose() { return choose_studio_mcp_path_text(*bridge); }

  // The programs run since the last call, one line each, and a fresh log.
  std::vector<std::string> runs() {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::filesystem::remove(log_);
    return lines;
  }

  // A Studio executable with StudioMCP.exe beside it; returns {studio, studiomcp}.
  std::pair<std::string, std::string> studio_install(const std::string& folder) {
    return {tree.file(folder + "\\RobloxStudioBeta.exe"), tree.file(folder + "\\StudioMCP.exe", "", kT - 100)};
  }

  TempTree tree;
  std::string log_, local, program_files_x86, program_files;
  static std::shared_ptr<StudioBridge> make_bridge(std::chrono::milliseconds helper_limit) {
    BridgeTimings timings;
    timings.discovery_helper_limit = helper_limit;
    return std::make_shared<StudioBridge>(
        std::nullopt, [](StudioBridge& b) { return choose_studio_mcp_executable(b); }, timings);
  }
  std::shared_ptr<StudioBridge> bridge = make_bridge(60s);
};

TEST_F(DiscoveryOrder, EachSourceWinsOnlyWhenTheEarlierOnesGiveNothing) {
  const std::string saved_exe = tree.file("Saved\\StudioMCP.exe");
  const std::string saved_file = tree.file("data\\studio-mcp-path", "  " + saved_exe + "\r\n");
  bridge->set_saved_path_file(platform::native_path(saved_file));
  const auto [studio, studio_exe] = studio_install("Studio\\version-s");
  set_env("CORVANE_FAKE_STUDIO_PROCESS", studio);
  const std::string launched = tree.file("Local\\Roblox\\launched\\StudioMCP.exe", "", kT);
  const std::string launcher =
      tree.file("Local\\Roblox\\mcp.bat", "@echo off\r\n\"%~dp0launched\\StudioMCP.exe\" %*\r\n");
  const std::string versioned = tree.file("PF\\Roblox\\Versions\\version-v\\StudioMCP.exe", "", kT + 5);
  const auto [hkcu_studio, hkcu_exe] = studio_install("HKCU handler");
  set_env("CORVANE_FAKE_REG_HKCU", "\"" + hkcu_studio + "\" %1");
  const auto [hklm_studio, hklm_exe] = studio_install("HKLM handler");
  set_env("CORVANE_FAKE_REG_HKLM", "\"" + hklm_studio + "\" \"%1\"");

  // The override is returned as it is, without looking at it or at anything else.
  StudioBridge overridden(std::filesystem::path("/no/such/StudioMCP.exe"),
                          [](StudioBridge& b) { return choose_studio_mcp_executable(b); });
  overridden.set_saved_path_file(platform::native_path(saved_file));
  EXPECT_EQ(choose_studio_mcp_executable(overridden), std::filesystem::path("/no/such/StudioMCP.exe"));
  EXPECT_EQ(runs(), std::vector<std::string>{});

  struct Step {
    std::string name;
    std::function<void()> take_away;  // removes the source that won the step before
    std::string expected;
    std::vector<std::string> programs_run;
  };
  const std::vector<Step> steps = {
      {"saved path", [] {}, saved_exe, {}},
      {"running Studio",
       [&] { std::filesystem::remove(platform::native_path(saved_file)); },
       studio_exe,
       {kPowerShellRun}},
      {"newer version folder",
       [] { set_env("CORVANE_FAKE_STUDIO_PROCESS", std::nullopt); },
       versioned,
       {kPowerShellRun}},
      {"launcher", [&] { std::filesystem::remove(platform::native_path(versioned)); }, launched, {kPowerShellRun}},
      {"current user's URL handler",
       [&] { std::filesystem::remove(platform::native_path(launcher)); },
       hkcu_exe,
       {kPowerShellRun, kRegHkcuRun}},
      {"machine's URL handler",
       [] { set_env("CORVANE_FAKE_REG_HKCU", std::nullopt); },
       hklm_exe,
       {kPowerShellRun, kRegHkcuRun, kRegHklmRun}},
      {"fallback",
       [] { set_env("CORVANE_FAKE_REG_HKLM", std::nullopt); },
       join_path(local, "Roblox\\Versions\\StudioMCP.exe"),
       {kPowerShellRun, kRegHkcuRun, kRegHklmRun}},
  };
  for (const Step& step : steps) {
    step.take_away();
    EXPECT_EQ(choose(), step.expected) << step.name;
    EXPECT_EQ(runs(), step.programs_run) << step.name;
  }
  // As the bridge's locator the choice is a path of this system.
  EXPECT_EQ(bridge->locate_executable(), platform::native_path(steps.back().expected));
}

TEST_F(DiscoveryOrder, SavedFileThatGivesNothingFallsThroughSilently) {
  const std::string versioned = tree.file("Local\\Roblox\\Versions\\v\\StudioMCP.exe");
  struct Case {
    std::string name;
    std::optional<std::string> content;  // none: no file at the location
  };
  const Case cases[] = {{"missing", std::nullopt},
                        {"empty", ""},
                        {"white space", " \r\n\t"},
                        {"names nothing", tree.path("gone\\StudioMCP.exe")},
                        {"not UTF-8", versioned + "\xFF"}};
  for (const Case& c : cases) {
    const std::string file = tree.path("data\\" + c.name);
    if (c.content) tree.file("data\\" + c.name, *c.content);
    bridge->set_saved_path_file(platform::native_path(file));
    EXPECT_EQ(choose(), versioned) << c.name;
    EXPECT_EQ(runs(), std::vector<std::string>{kPowerShellRun}) << c.name;
  }
}

TEST_F(DiscoveryOrder, SavedLauncherFollowsAStudioUpdate) {
  const std::string first = tree.file("Local\\Roblox\\Versions\\version-1\\StudioMCP.exe", "", kT);
  const std::string launcher = tree.file("Local\\Roblox\\mcp.bat", "\"%~dp0Versions\\version-1\\StudioMCP.exe\"");
  bridge->set_saved_path_file(platform::native_path(tree.file("data\\studio-mcp-path", launcher)));
  EXPECT_EQ(choose(), first);

  const std::string second = tree.file("Local\\Roblox\\Versions\\version-2\\StudioMCP.exe", "", kT + 10);
  tree.file("Local\\Roblox\\mcp.bat", "\"%~dp0Versions\\version-2\\StudioMCP.exe\"");
  EXPECT_EQ(choose(), second);
  EXPECT_EQ(runs(), std::vector<std::string>{});
}

TEST_F(DiscoveryOrder, RunningStudioBeatsANewerVersionFolder) {
  const auto [studio, studio_exe] = studio_install("Local\\Roblox\\Versions\\version-old");
  tree.file("Local\\Roblox\\Versions\\version-new\\StudioMCP.exe", "", kT + 1000);
  set_env("CORVANE_FAKE_STUDIO_PROCESS", studio);
  EXPECT_EQ(choose(), studio_exe);
}

TEST_F(DiscoveryOrder, LaunchersAgainstVersionFolders) {
  struct Case {
    std::string name;
    std::optional<std::int64_t> local_launched, x86_launched, versioned;
    std::string expected;  // "local", "x86" or "versions"
  };
  const Case cases[] = {
      {"equal times keep the launcher", kT, std::nullopt, kT, "local"},
      {"a newer version folder wins", kT, std::nullopt, kT + 1, "versions"},
      {"the newer of two launchers", kT, kT + 2, kT + 1, "x86"},
      {"equal launchers keep the first listed", kT, kT, kT - 1, "local"},
      {"version folders alone", std::nullopt, std::nullopt, kT, "versions"},
  };
  for (const Case& c : cases) {
    TempTree case_tree;
    set_env("LOCALAPPDATA", case_tree.folder("Local"));
    set_env("ProgramFiles(x86)", case_tree.folder("PF86"));
    std::map<std::string, std::string> exes;
    if (c.local_launched) {
      exes["local"] = case_tree.file("Local\\Roblox\\bin\\StudioMCP.exe", "", *c.local_launched);
      case_tree.file("Local\\Roblox\\mcp.bat", "\"%~dp0bin\\StudioMCP.exe\"");
    }
    if (c.x86_launched) {
      exes["x86"] = case_tree.file("PF86\\Roblox\\bin\\StudioMCP.exe", "", *c.x86_launched);
      case_tree.file("PF86\\Roblox\\mcp.bat", "\"%~dp0bin\\StudioMCP.exe\"");
    }
    if (c.versioned)
      exes["versions"] = case_tree.file("Local\\Fishstrap\\Versions\\v\\StudioMCP.exe", "", *c.versioned);
    EXPECT_EQ(choose(), exes[c.expected]) << c.name;
  }
}

TEST_F(DiscoveryOrder, WithoutLocalAppDataOnlyProgramFilesAreSearched) {
  tree.file("Local\\Roblox\\Versions\\v\\StudioMCP.exe", "", kT + 100);
  set_env("LOCALAPPDATA", std::nullopt);
  EXPECT_EQ(choose(), "Roblox\\Versions\\StudioMCP.exe");
  const std::string x86 = tree.file("PF86\\Roblox\\Versions\\v\\StudioMCP.exe", "", kT);
  EXPECT_EQ(choose(), x86);
  set_env("LOCALAPPDATA", "");  // empty counts as unset
  EXPECT_EQ(choose(), x86);
}

// The default program-files folders are Windows paths, relative here, as are LOCALAPPDATA or
// ProgramFiles values that are not absolute: none of them is looked for in the working folder,
// where anybody may have planted a StudioMCP.exe, and the relative last resort is never run.
TEST_F(DiscoveryOrder, RelativeInstallPathsAreNeverLookedAtOrStarted) {
  corvane::testing::FakeStudioFolder planted;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(tree.root());
  for (const char* at : {"C:/Program Files (x86)/Roblox/v", "C:/Program Files/Roblox/Versions/v",
                         "rel/Roblox/Versions/v", "Roblox/Versions", "pf/Roblox/Versions/v"}) {
    std::filesystem::create_directories(at);
    std::filesystem::create_symlink(planted.executable(), std::filesystem::path(at) / "StudioMCP.exe");
  }
  tree.file("C:\\Program Files (x86)\\Roblox\\mcp.bat", "%~dp0v\\StudioMCP.exe");
  struct Case {
    std::optional<std::string> local, x86, program_files;
    std::string fallback;
  } cases[] = {
      {std::nullopt, "", std::nullopt, "Roblox\\Versions\\StudioMCP.exe"},
      {"rel", "pf", "pf", "rel\\Roblox\\Versions\\StudioMCP.exe"},
  };
  std::vector<std::string> chosen;
  std::vector<std::string> started;
  for (const auto& c : cases) {
    set_env("LOCALAPPDATA", c.local);
    set_env("ProgramFiles(x86)", c.x86);
    set_env("ProgramFiles", c.program_files);
    chosen.push_back(choose());
    auto session = ensure_session(*bridge);
    started.push_back(session ? "started" : session.error().sentence);
  }
  std::filesystem::current_path(before);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(chosen[i], cases[i].fallback);
    EXPECT_EQ(started[i], "StudioMCP was not found at " + platform::native_path(cases[i].fallback).string() +
                              ". Is Roblox Studio installed?");
  }
  EXPECT_TRUE(planted.starts().empty());
}

TEST_F(DiscoveryOrder, HugeOrSpecialLaunchersAreSkippedAtOnce) {
  const std::string exe = tree.file("PF\\Roblox\\v\\StudioMCP.exe", "", kT);
  // A launcher of two gigabytes (sparse) naming an executable on its first line.
  const std::string big =
      tree.file("Local\\Roblox\\mcp.bat", "\"" + tree.file("Local\\v\\StudioMCP.exe", "", kT + 9) + "\"\n");
  ASSERT_EQ(::truncate(platform::native_path(big).c_str(), 2'000'000'000), 0);
  // A FIFO as a launcher would block a reader for ever.
  tree.folder("PF86\\Roblox");
  ASSERT_EQ(::mkfifo(platform::native_path(tree.path("PF86\\Roblox\\mcp.bat")).c_str(), 0600), 0);
  tree.file("PF\\Roblox\\mcp.bat", "%~dp0v\\StudioMCP.exe");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(choose(), exe);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_FALSE(resolve_studio_mcp_candidate(big));
  // Within the limit a launcher is read as before.
  tree.file("Local\\Roblox\\mcp.bat",
            std::string(launcher_size_limit - 80, '\n') + "\"" + tree.path("Local\\v\\StudioMCP.exe") + "\"");
  EXPECT_EQ(choose(), tree.path("Local\\v\\StudioMCP.exe"));
}

TEST_F(DiscoveryOrder, HelpersHungBeforeTheyAnswerAreCutOffAndTheirSourcesCountAsEmpty) {
  bridge = make_bridge(300ms);
  const auto [studio, studio_exe] = studio_install("Studio");
  set_env("CORVANE_FAKE_STUDIO_PROCESS", studio);
  set_env("CORVANE_FAKE_HANG", "powershell");
  const std::string versioned = tree.file("PF\\Roblox\\Versions\\v\\StudioMCP.exe");
  EXPECT_EQ(choose(), versioned);
  EXPECT_EQ(runs(), std::vector<std::string>{kPowerShellRun});

  std::filesystem::remove(platform::native_path(versioned));
  set_env("CORVANE_FAKE_STUDIO_PROCESS", std::nullopt);
  const auto [handler, handler_exe] = studio_install("Handler");
  set_env("CORVANE_FAKE_REG_HKLM", "\"" + handler + "\"");
  set_env("CORVANE_FAKE_HANG", "reg");
  EXPECT_EQ(choose(), join_path(local, "Roblox\\Versions\\StudioMCP.exe"));
  EXPECT_EQ(runs(), (std::vector<std::string>{kPowerShellRun, kRegHkcuRun, kRegHklmRun}));
}

// A helper ended at the limit keeps the lines it had finished: a PowerShell that starts slowly,
// or one that hangs after it has answered, still names the running Studio.
TEST_F(DiscoveryOrder, LinesAHelperFinishedBeforeItEndedCount) {
  const auto [studio, studio_exe] = studio_install("Studio");
  set_env("CORVANE_FAKE_STUDIO_PROCESS", studio);
  const std::string versioned = tree.file("PF\\Roblox\\Versions\\v\\StudioMCP.exe");  // next in line
  struct Case {
    std::string name;
    std::chrono::milliseconds limit;
    std::optional<std::string> delay_ms, hang_after, cut;
    std::string expected;
  };
  const Case cases[] = {
      {"answers late, within the limit", 5s, "800", std::nullopt, std::nullopt, studio_exe},
      {"answers, then hangs", 500ms, std::nullopt, "powershell", std::nullopt, studio_exe},
      {"hangs in the middle of its line", 500ms, std::nullopt, "powershell", "powershell", versioned},
      {"ends without a line break", 5s, std::nullopt, std::nullopt, "powershell", studio_exe},
  };
  for (const Case& c : cases) {
    bridge = make_bridge(c.limit);
    set_env("CORVANE_FAKE_DELAY_MS", c.delay_ms);
    set_env("CORVANE_FAKE_HANG_AFTER", c.hang_after);
    set_env("CORVANE_FAKE_CUT", c.cut);
    EXPECT_EQ(choose(), c.expected) << c.name;
    EXPECT_EQ(runs(), std::vector<std::string>{kPowerShellRun}) << c.name;
  }

  // The same for the registry's answer.
  std::filesystem::remove(platform::native_path(versioned));
  set_env("CORVANE_FAKE_STUDIO_PROCESS", std::nullopt);
  set_env("CORVANE_FAKE_CUT", std::nullopt);
  const auto [handler, handler_exe] = studio_install("Handler");
  set_env("CORVANE_FAKE_REG_HKCU", "\"" + handler + "\" %1");
  set_env("CORVANE_FAKE_HANG_AFTER", "reg");
  bridge = make_bridge(500ms);
  EXPECT_EQ(choose(), handler_exe);
  EXPECT_EQ(runs(), (std::vector<std::string>{kPowerShellRun, kRegHkcuRun}));
}

// A helper that prints more than discovery keeps is ended there, long before the time limit,
// and is read like one ended at the time limit: the lines it had finished count, the one the
// end cut off does not, and what lies past the limit is never read.
TEST_F(DiscoveryOrder, HelpersThatPrintPastTheOutputLimitAreEndedThere) {
  const auto [studio, studio_exe] = studio_install("Studio");
  set_env("CORVANE_FAKE_STUDIO_PROCESS", studio);
  const std::string versioned = tree.file("PF\\Roblox\\Versions\\v\\StudioMCP.exe");  // next in line
  // Cut off there, the path's line would name Studio's folder, which holds StudioMCP.exe.
  const std::size_t up_to_folder = discovery_output_limit - tree.path("Studio").size();
  struct Case {
    std::string name;
    std::optional<std::string> padding, flood;
    std::string expected;
  };
  const Case cases[] = {
      {"prints its path, then without end", std::nullopt, "powershell", studio_exe},
      {"prints its path past the limit", std::to_string(discovery_output_limit), std::nullopt, versioned},
      {"is cut off in the path's line", std::to_string(up_to_folder), std::nullopt, versioned},
      {"prints its path within the limit", std::to_string(up_to_folder - 100), std::nullopt, studio_exe},
  };
  for (const Case& c : cases) {
    set_env("CORVANE_FAKE_PADDING", c.padding);
    set_env("CORVANE_FAKE_FLOOD", c.flood);
    EXPECT_EQ(choose(), c.expected) << c.name;
    EXPECT_EQ(runs(), std::vector<std::string>{kPowerShellRun}) << c.name;
  }
}

TEST_F(DiscoveryOrder, MissingSystemProgramsAreSkipped) {
  set_env("PATH", tree.folder("empty-bin"));
  const auto [studio, studio_exe] = studio_install("Studio");
  set_env("CORVANE_FAKE_STUDIO_PROCESS", studio);
  EXPECT_EQ(choose(), join_path(local, "Roblox\\Versions\\StudioMCP.exe"));
  EXPECT_EQ(runs(), std::vector<std::string>{});
}

}  // namespace
}  // namespace corvane::bridge
#endif
