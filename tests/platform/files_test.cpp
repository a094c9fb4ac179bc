#include "platform/files.hpp"
#include "platform/file_replace.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "corvane-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path put(const std::string& relative, const std::string& content) {
    fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  static std::string content_of(const fs::path& path) {
    auto bytes = read_whole_file(path);
    return bytes ? *bytes : "<" + bytes.error() + ">";
  }

  fs::path root_;
};

TEST(NativePath, ReadsBackslashesAsSeparators) {
  EXPECT_EQ(native_path("/tmp/a\\Roblox\\mcp.bat"), fs::path("/tmp/a/Roblox/mcp.bat"));
  EXPECT_EQ(native_path("Roblox\\Versions\\StudioMCP.exe"), fs::path("Roblox/Versions/StudioMCP.exe"));
  EXPECT_EQ(native_path(""), fs::path());
}

TEST_F(FilesTest, MetadataFollowsLinksAndGivesWindowsFileTime) {
  const fs::path file = put("file", "x");
  fs::create_directory(root_ / "folder");
  fs::create_symlink(file, root_ / "link-to-file");
  fs::create_directory_symlink(root_ / "folder", root_ / "link-to-folder");
  fs::create_symlink(root_ / "missing", root_ / "dangling");

  EXPECT_EQ(file_metadata(file)->kind, FileKind::regular);
  EXPECT_EQ(file_metadata(root_ / "link-to-file")->kind, FileKind::regular);
  EXPECT_EQ(file_metadata(root_ / "folder")->kind, FileKind::directory);
  EXPECT_EQ(file_metadata(root_ / "link-to-folder")->kind, FileKind::directory);
  EXPECT_EQ(file_metadata("/dev/null")->kind, FileKind::other);
  EXPECT_FALSE(file_metadata(root_ / "dangling"));
  EXPECT_FALSE(file_metadata(root_ / "missing"));
  EXPECT_FALSE(file_metadata(root_ / "file" / "below-a-file"));

  // 2001-09-09 01:46:40.1234567 UTC: Unix second 1e9, so 11644473600 + 1e9 seconds after 1601.
  struct timespec times[2] = {{1'000'000'000, 123'456'789}, {1'000'000'000, 123'456'789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_EQ(file_metadata(file)->last_write, 126'444'736'001'234'567);
  times[1].tv_nsec = 123'456'889;  // 100 ns later is one unit more
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_EQ(file_metadata(file)->last_write, 126'444'736'001'234'568);
}

TEST_F(FilesTest, ListsEntriesOneLevelWithoutDotEntries) {
  put("a", "");
  put("sub/inner", "");
  fs::create_directory(root_ / "empty");
  auto names = list_folder(root_);
  ASSERT_TRUE(names);
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{"a", "empty", "sub"}));
  EXPECT_EQ(list_folder(root_ / "empty"), std::vector<std::string>{});
  EXPECT_FALSE(list_folder(root_ / "missing"));
  EXPECT_FALSE(list_folder(root_ / "a"));  // a file is not a folder
}

TEST_F(FilesTest, ReadsWholeFilesOfAnySize) {
  std::string big(1 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  EXPECT_EQ(content_of(put("big", big)), big);
  EXPECT_EQ(content_of(put("empty", "")), "");
  EXPECT_FALSE(read_whole_file(root_ / "missing"));
  EXPECT_FALSE(read_whole_file(root_));  // a folder
}

TEST_F(FilesTest, CreatesFoldersWithAncestorsAndRefusesAFileInTheWay) {
  EXPECT_TRUE(create_folders(root_ / "a" / "b" / "c"));
  EXPECT_TRUE(fs::is_directory(root_ / "a" / "b" / "c"));
  EXPECT_TRUE(create_folders(root_ / "a" / "b"));  // exists already
  put("file", "");
  EXPECT_FALSE(create_folders(root_ / "file"));
  EXPECT_FALSE(create_folders(root_ / "file" / "below"));
}

TEST_F(FilesTest, RemoveTellsNotFoundFromFailure) {
  const fs::path file = put("file", "x");
  EXPECT_EQ(remove_file(file), Removal::removed);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(remove_file(file), Removal::not_found);
  fs::create_directories(root_ / "folder" / "inside");
  const auto folder = remove_file(root_ / "folder");
  EXPECT_FALSE(folder.has_value());
  EXPECT_TRUE(fs::exists(root_ / "folder" / "inside"));
}

// The one-step replace under the program writer, and the temporary rule it shares with the
// private files.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(FilesTest, ReplaceSetsTheModeAndLeavesNoTemporary) {
  const fs::path target = put("target", "old");
  // A file and a link at the old shared temporary name are neither used nor touched.
  put("target.tmp", "stale");
  const fs::path elsewhere = put("elsewhere", "theirs");
  fs::create_symlink(elsewhere, root_ / "target.tmp.link");
  ASSERT_TRUE(replace_file(target, "new", {.mode = 0640, .flush = true, .flush_folder = true}));
  EXPECT_EQ(content_of(target), "new");
  EXPECT_EQ(content_of(root_ / "target.tmp"), "stale");
  EXPECT_EQ(content_of(elsewhere), "theirs");
  EXPECT_EQ(names_in(root_), (std::vector<std::string>{"elsewhere", "target", "target.tmp", "target.tmp.link"}));
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  // A bare file name replaces in the current folder's terms, folder flush included.
  const fs::path here = fs::current_path();
  fs::current_path(root_);
  const auto bare = replace_file("bare", "x", {.flush = true, .flush_folder = true});
  fs::current_path(here);
  ASSERT_TRUE(bare);
  EXPECT_EQ(content_of(root_ / "bare"), "x");
}

TEST_F(FilesTest, ReplaceFailureNamesItsStepAndRemovesItsTemporary) {
  // No folder to write in: nothing is created.
  const auto unopened = replace_file(root_ / "no-such-folder" / "file", "new");
  ASSERT_FALSE(unopened);
  EXPECT_EQ(unopened.error().step, ReplaceStep::open);

  // A folder at the target's name: written, then the rename fails; the temporary goes.
  fs::create_directories(root_ / "target" / "inside");
  const auto unrenamed = replace_file(root_ / "target", "new", {.flush = true});
  ASSERT_FALSE(unrenamed);
  EXPECT_EQ(unrenamed.error().step, ReplaceStep::rename);
  EXPECT_TRUE(fs::is_directory(root_ / "target" / "inside"));
  EXPECT_EQ(names_in(root_), std::vector<std::string>{"target"});
}

TEST_F(FilesTest, TemporaryNamesAreTheTargetsADotSixCharactersAndTmp) {
  const fs::path target = root_ / "cloud-session";
  for (const auto& [name, matches] :
       std::initializer_list<std::pair<std::string, bool>>{{"cloud-session.a1B2c3.tmp", true},
                                                           {"cloud-session.tmp", false},        // the old shared name
                                                           {"cloud-session.a1B2c.tmp", false},  // five characters
                                                           {"cloud-session.a1B2c3.tm", false},
                                                           {"cloud-sessionXa1B2c3.tmp", false},
                                                           {"device-id.a1B2c3.tmp", false}}) {
    EXPECT_EQ(is_temporary_name_of(target, name), matches) << name;
  }
}

}  // namespace
}  // namespace corvane::platform
