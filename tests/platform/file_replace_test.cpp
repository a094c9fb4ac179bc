// The one-step replace that the whole-file, private-file and program writers share: which
// step a failure names, and that a failure leaves the temporary file to the caller.
#include "platform/file_replace.hpp"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

class FileReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "corvane-replace-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path put(const std::string& name, const std::string& content) {
    std::ofstream(root_ / name, std::ios::binary) << content;
    return root_ / name;
  }
  static std::string content_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  fs::path root_;
};

TEST_F(FileReplaceTest, ReplacesWithEveryOptionAndSetsTheMode) {
  const fs::path target = put("target", "old");
  put("target.tmp", "stale and longer");
  ::chmod((root_ / "target.tmp").c_str(), 0644);
  const ReplaceOptions options{.mode = 0640, .flush = true, .flush_folder = true, .refuse_link = true,
                               .rename_while_open = true};
  ASSERT_TRUE(replace_file(target, root_ / "target.tmp", "new", options));
  EXPECT_EQ(content_of(target), "new");
  EXPECT_FALSE(fs::exists(root_ / "target.tmp"));
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  // A bare file name replaces in the current folder's terms, folder flush included.
  const fs::path here = fs::current_path();
  fs::current_path(root_);
  const auto bare = replace_file("bare", "bare.tmp", "x", {.mode = std::nullopt, .flush = true, .flush_folder = true});
  fs::current_path(here);
  ASSERT_TRUE(bare);
  EXPECT_EQ(content_of(root_ / "bare"), "x");
}

TEST_F(FileReplaceTest, AFailureNamesItsStepAndLeavesTheTemporaryToTheCaller) {
  // A folder at the temporary's name: nothing is opened.
  const fs::path kept = put("kept", "old");
  fs::create_directory(root_ / "kept.tmp");
  const auto unopened = replace_file(kept, root_ / "kept.tmp", "new");
  ASSERT_FALSE(unopened);
  EXPECT_EQ(unopened.error().step, ReplaceStep::open);
  EXPECT_EQ(content_of(kept), "old");

  // A link at the temporary's name is refused, and what it leads to is untouched.
  const fs::path elsewhere = put("elsewhere", "theirs");
  fs::create_symlink(elsewhere, root_ / "linked.tmp");
  const auto linked = replace_file(kept, root_ / "linked.tmp", "new", {.mode = std::nullopt, .refuse_link = true});
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().step, ReplaceStep::open);
  EXPECT_EQ(linked.error().error, std::errc::too_many_symbolic_link_levels);
  EXPECT_EQ(content_of(elsewhere), "theirs");
  EXPECT_EQ(content_of(kept), "old");

  // A folder at the target's name: written, then the rename fails; the temporary stays.
  fs::create_directories(root_ / "target" / "inside");
  for (const bool while_open : {false, true}) {
    const auto unrenamed = replace_file(root_ / "target", root_ / "target.tmp", "new",
                                        {.mode = std::nullopt, .flush = true, .rename_while_open = while_open});
    ASSERT_FALSE(unrenamed);
    EXPECT_EQ(unrenamed.error().step, ReplaceStep::rename);
    EXPECT_EQ(content_of(root_ / "target.tmp"), "new");
    EXPECT_TRUE(fs::is_directory(root_ / "target" / "inside"));
  }
}

}  // namespace
}  // namespace corvane::platform
