// Private files: the modes hold whatever the umask, and a failed replace leaves no copy.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/posix/xdg_data_folder.hpp"
#include "platform/private_files.hpp"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

class PrivateFilesTest : public ::testing::Test {
 protected:
  PrivateFilesTest() {
    std::string pattern = (fs::temp_directory_path() / "corvane-private-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
  }
  ~PrivateFilesTest() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  static unsigned mode_of(const fs::path& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<unsigned>(info.st_mode) & 07777u : 0u;
  }
  fs::path root_;
};

TEST_F(PrivateFilesTest, ModesIgnoreTheUmask) {
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
    const mode_t before = ::umask(mask);
    const auto folder = root_ / ("mask" + std::to_string(mask)) / "app";
    const auto made = create_private_folder(folder);
    const auto written = made ? replace_private_file(folder / "f", folder / "f.tmp", "secret")
                              : std::expected<void, std::error_code>(std::unexpected(made.error()));
    ::umask(before);
    ASSERT_TRUE(made) << mask << ": " << made.error().message();
    ASSERT_TRUE(written) << mask << ": " << written.error().message();
    EXPECT_EQ(mode_of(folder), 0700u) << mask;
    EXPECT_EQ(mode_of(folder.parent_path()), 0700u) << mask;
    EXPECT_EQ(mode_of(folder / "f"), 0600u) << mask;
    EXPECT_EQ(*read_private_file(folder / "f"), "secret");
  }
}

TEST_F(PrivateFilesTest, ExistingFoldersKeepTheirMode) {
  fs::create_directories(root_ / "shared");
  fs::permissions(root_ / "shared", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  ASSERT_TRUE(create_private_folder(root_ / "shared" / "app"));
  EXPECT_EQ(mode_of(root_ / "shared"), 0750u);
  EXPECT_EQ(mode_of(root_ / "shared" / "app"), 0700u);
  EXPECT_TRUE(create_private_folder(root_ / "shared" / "app"));  // already there: fine
  std::ofstream(root_ / "file") << "x";
  EXPECT_FALSE(create_private_folder(root_ / "file"));
  EXPECT_FALSE(create_private_folder(root_ / "file" / "below"));
}

TEST_F(PrivateFilesTest, ReadAndRemoveTellAMissingFileApart) {
  const auto missing = read_private_file(root_ / "none");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
  const auto folder = read_private_file(root_);
  ASSERT_FALSE(folder);
  EXPECT_NE(folder.error(), std::errc::no_such_file_or_directory);

  EXPECT_TRUE(remove_private_file(root_ / "none"));
  fs::create_directory(root_ / "dir");
  EXPECT_FALSE(remove_private_file(root_ / "dir"));
  EXPECT_TRUE(fs::is_directory(root_ / "dir"));
}

TEST_F(PrivateFilesTest, AFailedReplaceRemovesItsTemporaryFile) {
  fs::create_directory(root_ / "target");  // a folder cannot be replaced by a file
  const auto replaced = replace_private_file(root_ / "target", root_ / "target.tmp", "secret");
  ASSERT_FALSE(replaced);
  EXPECT_FALSE(fs::exists(root_ / "target.tmp"));
  EXPECT_TRUE(fs::is_directory(root_ / "target"));
}

TEST(XdgDataFolder, FollowsTheBaseDirectoryRule) {
  using posix::xdg_data_folder;
  EXPECT_EQ(xdg_data_folder("/data", "/home/u"), fs::path("/data"));
  EXPECT_EQ(xdg_data_folder(std::nullopt, "/home/u"), fs::path("/home/u/.local/share"));
  EXPECT_EQ(xdg_data_folder("", "/home/u"), fs::path("/home/u/.local/share"));
  EXPECT_EQ(xdg_data_folder("relative/data", "/home/u"), fs::path("/home/u/.local/share"));
  EXPECT_EQ(xdg_data_folder(std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(xdg_data_folder("", ""), std::nullopt);
  EXPECT_EQ(xdg_data_folder("relative", "relative-home"), std::nullopt);
}

}  // namespace
}  // namespace corvane::platform
