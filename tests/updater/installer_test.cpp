#include "shell/updater/installer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support.hpp"

namespace corvane::updater {
namespace {

using ::testing::HasSubstr;
using namespace corvane::updater::testing;
namespace fs = std::filesystem;

class Installer : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = dir_.path() / "corvane";
    write_bytes(program_, old_);
    fs::permissions(program_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  }

  fs::path sibling() const { return dir_.path() / "corvane.tmp"; }

  TempDir dir_;
  fs::path program_;
  const Bytes old_ = patterned_bytes(5000, 2);
  const Bytes new_ = patterned_bytes(9000, 3);
};

TEST_F(Installer, ReplacesTheProgramKeepingItsPermissions) {
  const auto done = replace_program(program_, new_);
  ASSERT_TRUE(done.has_value()) << done.error();
  EXPECT_EQ(read_bytes(program_), new_);
  EXPECT_EQ(fs::status(program_).permissions() & fs::perms::mask, fs::perms::owner_all | fs::perms::group_read |
                                                                      fs::perms::group_exec | fs::perms::others_read |
                                                                      fs::perms::others_exec);
  EXPECT_FALSE(fs::exists(sibling()));
}

TEST_F(Installer, ReplacesTheFileBehindALinkAndKeepsTheLink) {
  const fs::path link = dir_.path() / "corvane-link";
  fs::create_symlink(program_, link);
  ASSERT_TRUE(replace_program(link, new_).has_value());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_bytes(program_), new_);
}

TEST_F(Installer, KeepsTheOldProgramWhenTheNewOneCannotTakeItsPlace) {
  // A folder stands where the program is: the new bytes are written, the rename fails.
  const fs::path folder = dir_.path() / "corvane-folder";
  fs::create_directories(folder / "inside");
  const auto done = replace_program(folder, new_);
  ASSERT_FALSE(done.has_value());
  EXPECT_THAT(done.error(), HasSubstr("Could not install the update"));
  EXPECT_TRUE(fs::is_directory(folder / "inside"));
  for (const auto& entry : fs::directory_iterator(dir_.path()))  // no temporary stays behind
    EXPECT_FALSE(entry.path().filename().string().starts_with("corvane-folder.")) << entry.path();
  EXPECT_EQ(read_bytes(program_), old_);
}

TEST_F(Installer, ALinkOrFolderAtTheOldSiblingNameIsNeitherFollowedNorInTheWay) {
  const fs::path elsewhere = dir_.path() / "elsewhere";
  write_bytes(elsewhere, Bytes{1, 2, 3});
  fs::create_symlink(elsewhere, sibling());
  ASSERT_TRUE(replace_program(program_, new_).has_value());
  EXPECT_EQ(read_bytes(program_), new_);
  EXPECT_EQ(read_bytes(elsewhere), (Bytes{1, 2, 3}));
  fs::remove(sibling());
  fs::create_directory(sibling());
  ASSERT_TRUE(replace_program(program_, old_).has_value());
  EXPECT_EQ(read_bytes(program_), old_);
}

TEST_F(Installer, RefusesAMissingProgram) {
  const auto done = replace_program(dir_.path() / "missing", new_);
  ASSERT_FALSE(done.has_value());
  EXPECT_THAT(done.error(), HasSubstr("cannot be found"));
  EXPECT_FALSE(fs::exists(dir_.path() / "missing"));
}

}  // namespace
}  // namespace corvane::updater
