// Configuring and clearing the saved StudioMCP path, with a real session on the fake server.
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <fstream>
#include <functional>

#include "bridge/discovery/discovery.hpp"
#include "bridge/discovery/pasted_setup.hpp"
#include "bridge/session/saved_path.hpp"
#include "discovery_test_support.hpp"
#include "session_support.hpp"

namespace corvane::bridge {
namespace {

using testing::TempTree;

std::string content_of(const std::filesystem::path& file) {
  auto bytes = platform::read_whole_file(file);
  return bytes ? *bytes : "<unreadable: " + bytes.error() + ">";
}

class SavedPath : public ::testing::Test {
 protected:
  void SetUp() override {
    exe = tree.file("Roblox\\Versions\\version-1\\StudioMCP.exe");
    launcher = tree.file("Roblox\\mcp.bat", "\"%~dp0Versions\\version-1\\StudioMCP.exe\"");
    other = tree.file("Other\\StudioMCP.exe");
    file = platform::native_path(tree.path("data\\com.corvane.builder\\studio-mcp-path"));
  }

  // A bridge with a live session on the fake StudioMCP that knows `studio_ids`.
  std::shared_ptr<StudioBridge> bridge_with_session(std::set<std::string> studio_ids) {
    auto bridge = test::bridge_for(fake.executable());
    auto session = ensure_session(*bridge);
    EXPECT_TRUE(session.has_value()) << (session ? "" : session.error().sentence);
    if (session) (*session)->remember_studio_ids(std::move(studio_ids));
    return bridge;
  }

  TempTree tree;
  corvane::testing::FakeStudioFolder fake;
  std::string exe, launcher, other;
  std::filesystem::path file;
};

TEST_F(SavedPath, ConfigureWritesTheSavedPathAloneAndDiscoveryFindsIt) {
  StudioBridge bridge(std::nullopt, [](StudioBridge& b) { return choose_studio_mcp_executable(b); });
  const auto result = studio_mcp_configure_blocking("cmd.exe /c \"" + launcher + "\"\n", file, bridge);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, (Json{{"saved", launcher}, {"resolved", exe}}));
  EXPECT_EQ(content_of(file), launcher);  // created with its folders, no line end
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(file) += ".tmp"));
  EXPECT_EQ(bridge.saved_path_file(), file);
  EXPECT_EQ(choose_studio_mcp_path_text(bridge), exe);

  const auto second = studio_mcp_configure_blocking("'" + other + "'", file, bridge);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, (Json{{"saved", other}, {"resolved", other}}));
  EXPECT_EQ(content_of(file), other);
  EXPECT_EQ(choose_studio_mcp_path_text(bridge), other);
}

TEST_F(SavedPath, ConfigureForcesANewSessionEvenWhenItKnowsStudios) {
  auto bridge = bridge_with_session({"studio-1"});
  ASSERT_TRUE(bridge->current_session());
  const auto generation = bridge->session_generation();
  ASSERT_TRUE(studio_mcp_configure_blocking(other, file, *bridge));
  EXPECT_FALSE(bridge->current_session());
  EXPECT_EQ(bridge->session_generation(), generation + 1);
}

TEST_F(SavedPath, FailedConfigureLeavesFileLocationAndSessionAsTheyWere) {
  auto bridge = bridge_with_session({});
  ASSERT_TRUE(studio_mcp_configure_blocking(launcher, file, *bridge));
  ASSERT_TRUE(ensure_session(*bridge));
  const auto session = bridge->current_session();
  const auto generation = bridge->session_generation();
  const std::string kCouldNotSave(kCouldNotSaveStudioMcpText);

  struct Case {
    std::string name;
    std::string input;
    std::filesystem::path location;
    std::string error;
  };
  // The tests run as root: failures come from folders where files should be.
  const std::filesystem::path blocked_target = platform::native_path(tree.path("target\\studio-mcp-path"));
  std::filesystem::create_directories(blocked_target / "inside");
  const std::filesystem::path under_a_file = platform::native_path(tree.file("plain") + "/studio-mcp-path");
  const Case cases[] = {
      {"names nothing", tree.path("gone"), file, std::string(kPastedNothingFoundText)},
      {"blank", "  ", file, std::string(kPasteSetupText)},
      {"a folder where the file goes", other, blocked_target, kCouldNotSave},
      {"a file where the folder goes", other, under_a_file, kCouldNotSave},
      {"no file name", other, std::filesystem::path("/"), std::string(kAppDataUnavailableText)},
  };
  for (const Case& c : cases) {
    const auto result = studio_mcp_configure_blocking(c.input, c.location, *bridge);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().sentence, c.error) << c.name;
    EXPECT_EQ(content_of(file), launcher) << c.name;
    EXPECT_EQ(bridge->saved_path_file(), file) << c.name;
    EXPECT_EQ(bridge->current_session(), session) << c.name;
    EXPECT_EQ(bridge->session_generation(), generation) << c.name;
  }
  // A folder in the way of the move leaves no temporary behind and is itself untouched.
  for (const auto& entry : std::filesystem::directory_iterator(blocked_target.parent_path()))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  EXPECT_TRUE(std::filesystem::is_directory(blocked_target / "inside"));
}

#ifndef _WIN32  // modes, links and FIFOs as Linux makes them
TEST_F(SavedPath, FirstToCreateTheDataFolderMakesItPrivateAndFollowsNoLink) {
  StudioBridge bridge(std::nullopt, [](StudioBridge& b) { return choose_studio_mcp_executable(b); });
  const mode_t before = ::umask(0);
  const auto result = studio_mcp_configure_blocking(other, file, bridge);
  ::umask(before);
  ASSERT_TRUE(result) << result.error();
  struct stat info {};
  ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777u, 0700u);
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777u, 0600u);

  // A link planted at the old temporary name, or at the file itself, is never written through.
  const std::string victim = tree.file("victim", "untouched");
  std::filesystem::create_symlink(platform::native_path(victim), std::filesystem::path(file) += ".tmp");
  ASSERT_TRUE(studio_mcp_configure_blocking(exe, file, bridge));
  EXPECT_EQ(content_of(file), exe);
  std::filesystem::remove(file);
  std::filesystem::create_symlink(platform::native_path(victim), file);
  ASSERT_TRUE(studio_mcp_configure_blocking(other, file, bridge));
  EXPECT_EQ(content_of(file), other);
  EXPECT_EQ(content_of(platform::native_path(victim)), "untouched");

  // Discovery reads the saved file only when it is a regular file, and never blocks on it.
  std::filesystem::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_NE(choose_studio_mcp_path_text(bridge), other);
}
#endif

TEST_F(SavedPath, ClearRemovesTheFileAndKeepsASessionThatKnowsStudios) {
  auto bridge = bridge_with_session({"studio-1"});
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << other;
  const auto generation = bridge->session_generation();

  ASSERT_TRUE(studio_mcp_clear_blocking(file, *bridge));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(bridge->current_session());
  EXPECT_EQ(bridge->session_generation(), generation);

  // No file is fine; a session that knows no Studio goes.
  bridge->current_session()->remember_studio_ids({});
  ASSERT_TRUE(studio_mcp_clear_blocking(file, *bridge));
  EXPECT_FALSE(bridge->current_session());
  EXPECT_EQ(bridge->session_generation(), generation + 1);
}

// Whatever stands in the way of the removal, clearing answers null and still lets a session
// that knows no Studio go.
TEST_F(SavedPath, ClearNeverFails) {
  struct Case {
    const char* what;
    std::function<std::filesystem::path()> plant;  // the file's location
    std::function<void()> undo = [] {};
  };
  const auto data = file.parent_path();
  const Case cases[] = {
      {"a data folder that is a file", [&] { return platform::native_path(tree.file("plain") + "/studio-mcp-path"); }},
      {"a folder at the file's name",
       [&] {
         std::filesystem::create_directories(file / "inside");
         return file;
       }},
      {"a file that cannot be removed",
       [&] {
         std::filesystem::create_directories(data);
         std::ofstream(file) << other;
#ifdef _WIN32
         ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
#else
         std::filesystem::permissions(data, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
#endif
         return file;
       },
       [&] {
#ifdef _WIN32
         ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
#else
         std::filesystem::permissions(data, std::filesystem::perms::owner_all);
#endif
       }},
  };
  for (const auto& c : cases) {
    auto bridge = bridge_with_session({});
    const auto generation = bridge->session_generation();
    const auto at = c.plant();
    EXPECT_TRUE(studio_mcp_clear_blocking(at, *bridge)) << c.what;
    EXPECT_FALSE(bridge->current_session()) << c.what;
    EXPECT_EQ(bridge->session_generation(), generation + 1) << c.what;
    c.undo();
    std::error_code ignored;
    std::filesystem::remove_all(file, ignored);
  }
}

}  // namespace
}  // namespace corvane::bridge
