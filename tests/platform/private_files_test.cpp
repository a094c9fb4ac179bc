// Private files: the modes hold whatever the umask, and a failed replace leaves no copy.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "platform/posix/xdg_data_folder.hpp"
#include "platform/private_files.hpp"
#include "platform/run_capture.hpp"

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
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<unsigned>(info.st_mode) & 07777u : 0u;
  }
  fs::path root_;
};

TEST_F(PrivateFilesTest, ModesIgnoreTheUmask) {
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
    const mode_t before = ::umask(mask);
    const auto folder = root_ / ("mask" + std::to_string(mask)) / "app";
    const auto made = create_private_folder(folder);
    const auto written = made ? write_private_file(folder / "f", "secret")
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
  const auto replaced = write_private_file(root_ / "target", "secret");
  ASSERT_FALSE(replaced);
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1) << "only the folder";
  EXPECT_TRUE(fs::is_directory(root_ / "target"));
}

// Things planted at a private file's name by another program of the user.
TEST_F(PrivateFilesTest, OnlyARegularFileIsReadAndNothingBlocks) {
  std::ofstream(root_ / "elsewhere") << "the link's target";
  std::ofstream(root_ / "big") << std::string(private_file_limit + 1, 'x');
  std::ofstream(root_ / "full") << std::string(private_file_limit, 'x');
  std::ofstream(root_ / "a-file") << "x";
  ASSERT_EQ(::mkfifo((root_ / "fifo").c_str(), 0600), 0);
  fs::create_symlink(root_ / "elsewhere", root_ / "link");
  fs::create_symlink("/dev/zero", root_ / "zero");
  fs::create_directory(root_ / "dir");
  struct Case {
    const char* name;
    std::optional<std::errc> error;  // none: read
  } cases[] = {
      {"full", std::nullopt},
      {"none", std::errc::no_such_file_or_directory},
      {"a-file/below", std::errc::no_such_file_or_directory},  // the folder is a file
      {"link", std::errc::invalid_argument},
      {"zero", std::errc::invalid_argument},
      {"fifo", std::errc::invalid_argument},
      {"dir", std::errc::invalid_argument},
      {"big", std::errc::file_too_large},
  };
  for (const auto& c : cases) {
    const auto read = read_private_file(root_ / c.name);
    if (!c.error) {
      ASSERT_TRUE(read) << c.name << ": " << read.error().message();
      EXPECT_EQ(read->size(), private_file_limit);
    } else {
      ASSERT_FALSE(read) << c.name;
      EXPECT_EQ(read.error(), *c.error) << c.name << ": " << read.error().message();
    }
  }
  EXPECT_TRUE(remove_private_file(root_ / "a-file" / "below"));
}

TEST_F(PrivateFilesTest, WritesNeverFollowALinkAndNeverShareATemporary) {
  std::ofstream(root_ / "victim") << "untouched";
  // Links at the old fixed temporary name and at the target itself.
  fs::create_symlink(root_ / "victim", root_ / "cloud-session.tmp");
  ASSERT_TRUE(write_private_file(root_ / "cloud-session", "token", {.flush = true}));
  fs::create_symlink(root_ / "victim", root_ / "device-id");
  ASSERT_TRUE(write_private_file(root_ / "device-id", "id"));
  EXPECT_FALSE(fs::is_symlink(root_ / "device-id"));  // the link itself was replaced
  EXPECT_EQ(*read_private_file(root_ / "victim"), "untouched");
  EXPECT_EQ(*read_private_file(root_ / "cloud-session"), "token");

  // Twenty writers at once: every write succeeds and no temporary stays.
  std::vector<std::thread> writers;
  std::atomic<int> failed{0};
  for (int i = 0; i < 20; ++i) {
    writers.emplace_back([&, i] {
      for (int round = 0; round < 30; ++round)
        if (!write_private_file(root_ / "shared", "writer " + std::to_string(i))) ++failed;
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_TRUE(read_private_file(root_ / "shared")->starts_with("writer "));
  for (const auto& entry : fs::directory_iterator(root_))
    EXPECT_FALSE(entry.path().filename().native().ends_with(".tmp") && !fs::is_symlink(entry.path())) << entry.path();
}

// Leftovers of crashed writers go, once they are old enough that no live writer can be about
// to rename them; nothing else does, and a link's target is never touched.
TEST_F(PrivateFilesTest, LeftoversGoOnlyWhenNoLiveWriterCanHoldThem) {
  std::ofstream(root_ / "victim") << "untouched";
  const auto long_ago = std::chrono::system_clock::now() - private_leftover_age - std::chrono::minutes(1);
  const auto just_now = std::chrono::system_clock::now() - std::chrono::seconds(5);
  enum class Kind { file, link, folder };
  struct Case {
    const char* name;
    Kind kind;
    std::chrono::system_clock::time_point written;
    bool goes;
  } cases[] = {
      {"cloud-session.Ab12Cd.tmp", Kind::file, long_ago, true},
      {"cloud-session.tmp", Kind::link, long_ago, true},          // the shared name of earlier versions
      {"cloud-session.Ef34Gh.tmp", Kind::file, just_now, false},  // a live writer's
      {"cloud-session.Ij56Kl.tmp", Kind::link, just_now, false},
      {"cloud-session.Mn78Op.tmp", Kind::folder, long_ago, false},
      {"cloud-session.toolong.tmp", Kind::file, long_ago, false},
      {"cloud-session.keep", Kind::file, long_ago, false},
      {"device-id.Qr90St.tmp", Kind::file, long_ago, false},
  };
  for (const auto& c : cases) {
    const fs::path at = root_ / c.name;
    if (c.kind == Kind::file) std::ofstream(at) << "old";
    if (c.kind == Kind::link) fs::create_symlink(root_ / "victim", at);
    if (c.kind == Kind::folder) fs::create_directory(at);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(c.written.time_since_epoch()).count();
    const struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, at.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << c.name;
  }
  remove_private_leftovers(root_ / "cloud-session");
  for (const auto& c : cases) EXPECT_EQ(!fs::exists(fs::symlink_status(root_ / c.name)), c.goes) << c.name;
  EXPECT_EQ(*read_private_file(root_ / "victim"), "untouched");
}

// An existing folder is made private too; a link at its name is never followed.
TEST_F(PrivateFilesTest, MakePrivateFolderTightensAnExistingOne) {
  fs::create_directories(root_ / "open" / "inside");
  fs::permissions(root_ / "open", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
  ASSERT_TRUE(make_private_folder(root_ / "open"));
  EXPECT_EQ(mode_of(root_ / "open"), 0700u);
  ASSERT_TRUE(make_private_folder(root_ / "new" / "below"));
  EXPECT_EQ(mode_of(root_ / "new"), 0700u);
  EXPECT_EQ(mode_of(root_ / "new" / "below"), 0700u);

  fs::create_directory(root_ / "elsewhere");
  fs::permissions(root_ / "elsewhere", fs::perms::all);
  fs::create_directory_symlink(root_ / "elsewhere", root_ / "link");
  EXPECT_FALSE(make_private_folder(root_ / "link"));
  EXPECT_EQ(mode_of(root_ / "elsewhere"), 0777u);
}

// Once the program keeps its new files private, whatever it makes is 0600 or 0700 whatever
// the maker asks for, and a child it starts makes its files with the mask the program had.
TEST_F(PrivateFilesTest, NewFilesArePrivateAndChildrenGetTheStartingMaskBack) {
  const mode_t before = ::umask(022);
  keep_new_files_private();
  std::ofstream(root_ / "made") << "x";
  fs::create_directory(root_ / "folder");
  EXPECT_EQ(mode_of(root_ / "made"), 0600u);
  EXPECT_EQ(mode_of(root_ / "folder"), 0700u);
  const auto child = run_and_capture("sh", {"-c", "umask"}, std::chrono::seconds(30), 4096);
  ::umask(before);
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ(child->standard_output, "0022\n");
}

// One holder at a time, across threads as across processes; a holder that keeps it makes the
// next taker give up instead of waiting for ever.
TEST_F(PrivateFilesTest, FolderLockHasOneHolderAtATime) {
  EXPECT_EQ(lock_private_folder(root_ / "missing").error(), std::errc::no_such_file_or_directory);
  std::optional<FolderLock> held(*lock_private_folder(root_));
  std::atomic<bool> second_took{false};
  std::thread second([&] {
    auto lock = lock_private_folder(root_);
    second_took = lock.has_value();
  });
  std::this_thread::sleep_for(private_lock_wait / 4);
  EXPECT_FALSE(second_took.load()) << "taken while held";
  held.reset();
  second.join();
  EXPECT_TRUE(second_took.load()) << "not taken once let go";

  held.emplace(*lock_private_folder(root_));
  EXPECT_EQ(lock_private_folder(root_).error(), std::errc::timed_out);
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
