#include <algorithm>

#include "bridge/discovery/path_text.hpp"
#include "bridge/discovery/studio_mcp_candidates.hpp"
#include "discovery_test_support.hpp"
#include "platform/files.hpp"

namespace corvane::bridge {
namespace {

using testing::FakeEnvironment;
using testing::TempTree;
using Maybe = std::optional<std::string>;

TEST(PathText, JoinsSplitsAndNamesLikeWindows) {
  EXPECT_EQ(join_path("C:\\Roblox", "mcp.bat"), "C:\\Roblox\\mcp.bat");
  EXPECT_EQ(join_path("C:\\Roblox\\", "mcp.bat"), "C:\\Roblox\\mcp.bat");
  EXPECT_EQ(join_path("/tmp/x/", "Roblox\\Versions"), "/tmp/x/Roblox\\Versions");
  EXPECT_EQ(join_path("", "StudioMCP.exe"), "StudioMCP.exe");

  struct Case {
    std::string path;
    std::optional<std::string_view> name, parent, extension;
  };
  const Case cases[] = {
      {"C:\\a\\b.txt", "b.txt", "C:\\a", "txt"},          {"C:\\a\\", "a", "C:\\", std::nullopt},
      {"/tmp/x\\mcp.BAT", "mcp.BAT", "/tmp/x", "BAT"},    {"mcp.bat", "mcp.bat", "", "bat"},
      {"C:\\a\\.bat", ".bat", "C:\\a", std::nullopt},     {"C:\\a\\b.", "b.", "C:\\a", ""},
      {"C:\\a\\.\\b", "b", "C:\\a\\.", std::nullopt},     {"C:\\a\\..", std::nullopt, "C:\\a", std::nullopt},
      {"C:\\", std::nullopt, std::nullopt, std::nullopt}, {"\\", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},     {"\\\\server\\share", "share", "\\\\server", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_file_name(c.path), c.name) << c.path;
    EXPECT_EQ(path_parent(c.path), c.parent) << c.path;
    EXPECT_EQ(path_extension(c.path), c.extension) << c.path;
  }
  EXPECT_EQ(strip_char("\"\"a\"b\"\"", '"'), "a\"b");
  EXPECT_EQ(unquote("  \"'C:\\x y'\"  "), "C:\\x y");
}

TEST(EnvValue, EmptyCountsAsUnsetAndTheWalkFoldsAsciiCase) {
  const FakeEnvironment env{{"LocalAppData", "C:\\Local"},
                            {"EMPTY_FIRST", ""},
                            {"empty_first", "later"},
                            {"ONLY_EMPTY", ""},
                            {"Stra\xC3\x9F"
                             "e",
                             "folded only in ASCII"},
                            {"BAD_UTF8", "\xFF"},
                            {"bad_utf8", "good"},
                            {"LONGER_NAME", "x"}};
  struct Case {
    std::string_view name;
    Maybe value;
  };
  const Case cases[] = {
      {"LocalAppData", "C:\\Local"},  // the system's own look-up
      {"LOCALAPPDATA", "C:\\Local"},  // found by the walk
      {"EMPTY_FIRST", "later"},       // empty is unset; a later entry in other case answers
      {"ONLY_EMPTY", std::nullopt},
      {"STRA\xC3\x9F"
       "E",
       "folded only in ASCII"},
      {"STRASSE", std::nullopt},
      {"BAD_UTF8", "good"},
      {"LONGER", std::nullopt},
      {"MISSING", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(env_value(c.name, env), c.value) << c.name;
}

TEST(EnvValue, ReadsTheProcessEnvironment) {
  testing::set_env("CORVANE_DISCOVERY_VALUE", "set");
  testing::set_env("CORVANE_DISCOVERY_EMPTY", "");
  testing::set_env("corvane_discovery_empty", "from the other case");
  EXPECT_EQ(env_value("CORVANE_DISCOVERY_VALUE"), "set");
  EXPECT_EQ(env_value("corvane_discovery_value"), "set");
  EXPECT_EQ(env_value("CORVANE_DISCOVERY_EMPTY"), "from the other case");
}

TEST(IsStudioMcpFileName, AcceptsTheTwoNamesInAnyAsciiCase) {
  struct Case {
    std::string path;
    bool expected;
  };
  const Case cases[] = {
      {"C:\\Roblox\\StudioMCP.exe", true},
      {"STUDIOMCP.EXE", true},
      {"/opt/Contents/MacOS/StudioMCP", true},
      {"x\\studiomcp", true},
      {"x\\StudioMCP.exe\\", true},
      {"x\\StudioMCP.exe\\.", true},
      {"studiomcp.exe.bak", false},
      {"studiomcp.cmd", false},
      {"StudioMCP.exe\\..", false},
      {"C:\\", false},
      {"", false},
      {"x\\studiomcp\xFF", false},
      {"x\\StudioMCP.exe\\other", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_studiomcp_file_name(c.path), c.expected) << c.path;
}

TEST(ExpandPathText, ReplacesSetReferencesAndALeadingHome) {
  const FakeEnvironment env{{"LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local"},
                            {"ProgramFiles(x86)", "C:\\PF86"},
                            {"C", "cv"},
                            {"WITHREF", "%PATH%"},
                            {"PATH", "/bin"},
                            {"EMPTY", ""},
                            {"TILDE", "~/inside"},
                            {"HOME", "/home/u"}};
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"%LOCALAPPDATA%\\Roblox\\mcp.bat", "C:\\Users\\u\\AppData\\Local\\Roblox\\mcp.bat"},
      {"%localappdata%\\x", "C:\\Users\\u\\AppData\\Local\\x"},
      {"%NOT_SET%\\x", "%NOT_SET%\\x"},
      {"%ProgramFiles(x86)%\\Roblox", "C:\\PF86\\Roblox"},
      {"%A B%%C%", "%A B%cv"},
      {"%NOT_SET%C%", "%NOT_SETcv"},  // the closing percent opens the next reference
      {"%C%%C%", "cvcv"},
      {"100%", "100%"},
      {"%%", "%%"},
      {"%", "%"},
      {"%WITHREF%", "%PATH%"},  // inserted values are not scanned again
      {"%EMPTY%\\x", "%EMPTY%\\x"},
      {"%C-D%", "%C-D%"},
      {"~/x", "/home/u/x"},
      {"~\\Documents\\x", "/home/u/Documents\\x"},
      {"%TILDE%", "/home/u/inside"},
      {"~", "~"},
      {"~user\\x", "~user\\x"},
      {"x~/y", "x~/y"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(expand_path_text(c.in, env), c.out) << c.in;
}

TEST(ExpandPathText, HomeFallsBackToUserProfile) {
  const FakeEnvironment profile_only{{"HOME", ""}, {"USERPROFILE", "C:\\Users\\u"}};
  EXPECT_EQ(expand_path_text("~\\Documents\\StudioMCP.exe", profile_only), "C:\\Users\\u/Documents\\StudioMCP.exe");
  const FakeEnvironment neither{{"PATH", "/bin"}};
  EXPECT_EQ(expand_path_text("~\\x", neither), "~\\x");
}

TEST(ParseMcpBat, CutsTheExecutableOutOfTheFirstUsableLine) {
  const FakeEnvironment env{{"TOOLS", "D:\\Tools"}};
  struct Case {
    std::string text;
    std::optional<std::string_view> folder;
    Maybe expected;
  };
  const Case cases[] = {
      {"@\"%~dp0Versions\\version-7\\StudioMCP.exe\" --stdio", "C:\\Roblox",
       "C:\\Roblox\\Versions\\version-7\\StudioMCP.exe"},
      {"\"%~dp0StudioMCP.exe\"", "C:\\Roblox\\", "C:\\Roblox\\StudioMCP.exe"},
      {"%~DP0StudioMCP.exe", "C:\\R", "C:\\R\\StudioMCP.exe"},
      {"%~Dp0StudioMCP.exe", "C:\\R", "%~Dp0StudioMCP.exe"},  // only the two spellings
      {"%~dp0StudioMCP.exe", "", "\\StudioMCP.exe"},
      {"%~dp0StudioMCP.exe", std::nullopt, "%~dp0StudioMCP.exe"},
      {"start /b C:\\Tools\\StudioMCP.exe --x", std::nullopt, "C:\\Tools\\StudioMCP.exe"},
      {"run x C:\\a\\D:/b/StudioMCP.exe", std::nullopt, "D:/b/StudioMCP.exe"},
      {"run \\\\server\\share\\StudioMCP.exe --stdio", std::nullopt, "\\\\server\\share\\StudioMCP.exe"},
      {"StudioMCP.exe --stdio", std::nullopt, "StudioMCP.exe"},
      {"call 'StudioMCP.exe' --stdio", std::nullopt, "StudioMCP.exe"},
      {"C:\\ROBLOX\\STUDIOMCP.EXE", std::nullopt, "C:\\ROBLOX\\STUDIOMCP.EXE"},
      {"echo \"C:\\a b\\StudioMCP.exe\" x", std::nullopt, "C:\\a b\\StudioMCP.exe"},
      {"x=\" C:\\x\\StudioMCP.exe", std::nullopt, "C:\\x\\StudioMCP.exe"},
      {"%TOOLS%\\StudioMCP.exe", std::nullopt, "D:\\Tools\\StudioMCP.exe"},
      {"rem C:\\a\\StudioMCP.exe\nREM\tC:\\b\\StudioMCP.exe\r\n:: C:\\c\\StudioMCP.exe\nrem\n"
       "remark C:\\d\\StudioMCP.exe",
       std::nullopt, "C:\\d\\StudioMCP.exe"},
      {"rem\vC:\\v\\StudioMCP.exe", std::nullopt, "C:\\v\\StudioMCP.exe"},  // not a remark
      {"@echo off\r\n\r\n  C:\\missing\\StudioMCP.exe  \r\nC:\\other\\StudioMCP.exe\r\n", std::nullopt,
       "C:\\missing\\StudioMCP.exe"},
      {"@echo off\nstart studio.exe\n", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_mcp_bat(c.text, c.folder, env), c.expected) << c.text;
}

TEST(NewestStudioMcpExe, GreatestTimeWinsAndTiesKeepTheFirstListed) {
  TempTree tree;
  const std::string versions = tree.folder("Roblox\\Versions");
  tree.file("Roblox\\Versions\\version-a\\StudioMCP.exe", "", 1'700'000'000);
  tree.file("Roblox\\Versions\\version-b\\StudioMCP.exe", "", 1'700'000'000);
  tree.file("Roblox\\Versions\\not-a-folder", "", 1'800'000'000);
  tree.folder("Roblox\\Versions\\empty-version");
  const auto listed = platform::list_folder(platform::native_path(versions));
  ASSERT_TRUE(listed);
  const auto first = std::find_if(listed->begin(), listed->end(),
                                  [](const std::string& name) { return name.starts_with("version-"); });
  ASSERT_NE(first, listed->end());

  const std::string missing = tree.path("missing");
  const auto tie = newest_studiomcp_exe(std::vector{missing, versions});
  ASSERT_TRUE(tie);
  EXPECT_EQ(tie->path, join_path(join_path(versions, *first), "StudioMCP.exe"));

  // A direct executable loses to a newer one a level down; two levels down is not searched.
  tree.file("Roblox\\Versions\\StudioMCP.exe", "", 1'600'000'000);
  tree.file("Roblox\\Versions\\version-c\\StudioMCP.exe", "", 1'700'000'001);
  tree.file("Roblox\\Versions\\version-d\\deeper\\StudioMCP.exe", "", 1'900'000'000);
  const auto newest = newest_studiomcp_exe(std::vector{versions});
  ASSERT_TRUE(newest);
  EXPECT_EQ(newest->path, tree.path("Roblox\\Versions\\version-c\\StudioMCP.exe"));
  EXPECT_EQ(newest->last_write, regular_file_write_time(newest->path));

  // A later folder replaces the best only when strictly newer.
  const std::string other = tree.folder("Other");
  tree.file("Other\\v\\StudioMCP.exe", "", 1'700'000'001);
  EXPECT_EQ(newest_studiomcp_exe(std::vector{versions, other})->path, newest->path);
  tree.set_time(tree.path("Other\\v\\StudioMCP.exe"), 1'700'000'002);
  EXPECT_EQ(newest_studiomcp_exe(std::vector{versions, other})->path, tree.path("Other\\v\\StudioMCP.exe"));

  EXPECT_FALSE(newest_studiomcp_exe(std::vector{missing}));
  EXPECT_FALSE(newest_studiomcp_exe(std::vector<std::string>{}));
}

TEST(NewestStudioMcpExe, AFolderNamedLikeTheExecutableDoesNotCount) {
  TempTree tree;
  tree.folder("Versions\\v1\\StudioMCP.exe");
  EXPECT_FALSE(newest_studiomcp_exe(std::vector{tree.path("Versions")}));
}

class ResolveCandidate : public ::testing::Test {
 protected:
  std::optional<ResolvedStudioMcp> resolve(const std::string& path) { return resolve_studio_mcp_candidate(path); }
  static ResolvedStudioMcp both(const std::string& path) { return {path, path}; }
  TempTree tree;
};

TEST_F(ResolveCandidate, ExecutableItselfAndItsNeighbours) {
  const std::string exe = tree.file("Versions\\version-1\\StudioMCP.exe");
  const std::string studio = tree.file("Versions\\version-1\\RobloxStudioBeta.exe");
  EXPECT_EQ(resolve(exe), both(exe));
  EXPECT_EQ(resolve(studio), both(exe));
  EXPECT_EQ(resolve(tree.file("Versions\\version-1\\.bat")), both(exe));  // no extension

#ifndef _WIN32  // links need a privilege on Windows (and wine makes none)
  // A link keeps its own name and leads to the file.
  std::filesystem::create_symlink(platform::native_path(exe), platform::native_path(tree.path("studiomcp")));
  EXPECT_EQ(resolve(tree.path("studiomcp")), both(tree.path("studiomcp")));
#endif
}

TEST_F(ResolveCandidate, OtherFileLooksInTheVersionsOfItsParentAndGrandparent) {
  const std::string tool = tree.file("Roblox\\bin\\tool.exe");
  EXPECT_FALSE(resolve(tool));
  const std::string exe = tree.file("Roblox\\Versions\\v2\\StudioMCP.exe");
  EXPECT_EQ(resolve(tool), both(exe));
  const std::string nearer = tree.file("Roblox\\bin\\Versions\\StudioMCP.exe");
  EXPECT_EQ(resolve(tool), both(nearer));
}

TEST_F(ResolveCandidate, LaunchersAreSavedThemselvesAndNeverFallThrough) {
  const std::string exe = tree.file("Roblox\\Versions\\version-9\\StudioMCP.exe");
  const std::string bat =
      tree.file("Roblox\\mcp.bat", "@echo off\r\n\"%~dp0Versions\\version-9\\StudioMCP.exe\" %*\r\n");
  EXPECT_EQ(resolve(bat), (ResolvedStudioMcp{bat, exe}));

  const std::string cmd = tree.file("Tools\\Start.CMD", "\"" + exe + "\" --stdio\n");
  EXPECT_EQ(resolve(cmd), (ResolvedStudioMcp{cmd, exe}));

  // Names a missing file: none, although StudioMCP.exe lies right beside the launcher.
  tree.file("Broken\\StudioMCP.exe");
  EXPECT_FALSE(resolve(tree.file("Broken\\mcp.bat", "\"%~dp0gone\\StudioMCP.exe\"")));
  // Names a folder, or is not UTF-8: none as well.
  tree.folder("Odd\\dir\\StudioMCP.exe");
  tree.file("Odd\\StudioMCP.exe");
  EXPECT_FALSE(resolve(tree.file("Odd\\mcp.bat", "%~dp0dir\\StudioMCP.exe")));
  EXPECT_FALSE(resolve(tree.file("Odd\\latin1.bat", "\"" + exe + "\" \xE9")));
}

TEST_F(ResolveCandidate, FoldersInTheirOrder) {
  const std::string bundle = tree.file("Mac\\Contents/MacOS/StudioMCP");
  tree.file("Mac\\StudioMCP.exe");
  EXPECT_EQ(resolve(tree.path("Mac")), both(bundle));

  const std::string direct = tree.file("Direct\\StudioMCP.exe");
  tree.file("Direct\\mcp.bat", "\"" + tree.file("Elsewhere\\StudioMCP.exe") + "\"");
  EXPECT_EQ(resolve(tree.path("Direct")), both(direct));

  const std::string named = tree.file("Launch\\v\\StudioMCP.exe", "", 1'600'000'000);
  tree.file("Launch\\Versions\\v\\StudioMCP.exe", "", 1'700'000'000);
  const std::string bat = tree.file("Launch\\mcp.bat", "\"%~dp0v\\StudioMCP.exe\"");
  EXPECT_EQ(resolve(tree.path("Launch")), (ResolvedStudioMcp{bat, named}));

  // The launcher names a missing file: the newest of the folder and its Versions wins.
  tree.file("Fallback\\mcp.bat", "\"%~dp0gone\\StudioMCP.exe\"");
  tree.file("Fallback\\old\\StudioMCP.exe", "", 1'600'000'000);
  const std::string newer = tree.file("Fallback\\Versions\\new\\StudioMCP.exe", "", 1'700'000'000);
  EXPECT_EQ(resolve(tree.path("Fallback")), both(newer));

  tree.folder("Empty");
  EXPECT_FALSE(resolve(tree.path("Empty")));
}

TEST_F(ResolveCandidate, NothingThereResolvesToNothing) {
  EXPECT_FALSE(resolve(tree.path("missing")));
  EXPECT_FALSE(resolve(""));
  EXPECT_FALSE(resolve("/dev/null"));
  EXPECT_FALSE(resolve(tree.path("missing\\StudioMCP.exe")));
}

}  // namespace
}  // namespace corvane::bridge
