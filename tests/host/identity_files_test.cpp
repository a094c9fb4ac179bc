// The cloud session and device id files, in a temporary data folder.
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "common/app_identity.hpp"
#include "host/identity_files.hpp"
#include "host_test_support.hpp"
#include "platform/private_files.hpp"
#include "platform/protected_data.hpp"

namespace corvane::host {
namespace {

namespace fs = std::filesystem;

const std::string kToken = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_9";  // 43 bytes
const std::string kOtherToken = "ZYXWVUTSRQPONMLKJIHGFEDCBAzyxwvutsrqponm-_0";
const std::string kId = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
const std::string kOtherId = "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee";

using corvane::testing::read_bytes;
using corvane::testing::write_bytes;

// The token a session file holds, unsealed where the system seals it (Windows).
std::optional<std::string> saved_token(const fs::path& file) { return platform::unseal_for_user(read_bytes(file)); }

#ifndef _WIN32
unsigned mode_of(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return static_cast<unsigned>(info.st_mode) & 07777u;
}
#endif

class IdentityFilesTest : public ::testing::Test {
 protected:
  // A folder that does not exist yet, two levels below the temporary one.
  fs::path folder() const { return temp_.path() / "share" / app_identifier; }
  AppData app() const { return {folder()}; }

  testing::TempDir temp_;
};

TEST(IdentityRules, TokenAndDeviceIdShapes) {
  EXPECT_TRUE(is_valid_session_token(kToken));
  for (const std::string& bad : {kToken.substr(1), kToken + "a", kToken.substr(1) + "+", kToken.substr(1) + "/",
                                 kToken.substr(1) + "=", kToken.substr(1) + " ", kToken.substr(1) + "\xC3"}) {
    EXPECT_FALSE(is_valid_session_token(bad)) << bad;
  }
  EXPECT_TRUE(is_valid_device_id(kId));
  EXPECT_TRUE(is_valid_device_id("00000000-0000-0000-0000-000000000000"));  // no version or variant rule
  for (const std::string& bad :
       {std::string("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"), kId.substr(1), kId + "0",
        std::string("0f1e2d3c04b5a-6978-8796-a5b4c3d2e1f0"), std::string("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1fg"),
        " " + kId.substr(1), "{" + kId.substr(2) + "}"}) {
    EXPECT_FALSE(is_valid_device_id(bad)) << bad;
  }
}

TEST_F(IdentityFilesTest, SessionRoundTripCreatesAPrivateFolderAndFile) {
  ASSERT_EQ(*cloud_session_load(app()), std::nullopt);  // nothing saved: null
  ASSERT_TRUE(cloud_session_save(app(), kToken));
  EXPECT_EQ(saved_token(folder() / "cloud-session"), kToken);  // exactly the 43 bytes, no line end
  EXPECT_FALSE(fs::exists(folder() / "cloud-session.tmp"));
#ifndef _WIN32
  EXPECT_EQ(mode_of(folder()), 0700u);
  EXPECT_EQ(mode_of(folder().parent_path()), 0700u);
  EXPECT_EQ(mode_of(folder() / "cloud-session"), 0600u);
#endif
  EXPECT_EQ(*cloud_session_load(app()), kToken);

  ASSERT_TRUE(cloud_session_save(app(), kOtherToken));
  EXPECT_EQ(*cloud_session_load(app()), kOtherToken);

  ASSERT_TRUE(cloud_session_clear(app()));
  EXPECT_FALSE(fs::exists(folder() / "cloud-session"));
  EXPECT_EQ(*cloud_session_load(app()), std::nullopt);
  EXPECT_TRUE(cloud_session_clear(app()));  // twice in a row: still fine
  EXPECT_TRUE(fs::is_directory(folder()));  // the folder is never removed
}

#ifndef _WIN32
TEST_F(IdentityFilesTest, SavedFilesAre0600EvenWhenTheyExistedOpenToOthers) {
  fs::create_directories(folder());
  write_bytes(folder() / "cloud-session.tmp", "stale");
  fs::permissions(folder() / "cloud-session.tmp", fs::perms::all);
  ASSERT_TRUE(cloud_session_save(app(), kToken));
  EXPECT_EQ(mode_of(folder() / "cloud-session"), 0600u);
  ASSERT_TRUE(device_id(app(), kId));
  EXPECT_EQ(mode_of(folder() / "device-id"), 0600u);
}
#endif

TEST_F(IdentityFilesTest, LoadTrimsWithoutJudgingTheToken) {
  fs::create_directories(folder());
  write_bytes(folder() / "cloud-session", " \t\n");
  EXPECT_EQ(*cloud_session_load(app()), "");  // blank: empty, not null
  write_bytes(folder() / "cloud-session", "\xC2\xA0not a token\r\n");
  EXPECT_EQ(*cloud_session_load(app()), "not a token");
  write_bytes(folder() / "cloud-session", "abc\xFF");
#ifdef _WIN32
  // Neither sealed nor text: nobody can use it, so it counts as no session and goes.
  EXPECT_EQ(*cloud_session_load(app()), std::nullopt);
  EXPECT_FALSE(fs::exists(folder() / "cloud-session"));
#else
  EXPECT_EQ(cloud_session_load(app()).error(), "Could not read the saved cloud session");
#endif
}

TEST_F(IdentityFilesTest, FailuresKeepThePreviousTokenAndLeaveNoCopyBehind) {
  ASSERT_TRUE(cloud_session_save(app(), kToken));
  // The rename cannot replace a folder that stands where the temporary file's target is.
  fs::remove(folder() / "cloud-session");
  fs::create_directory(folder() / "cloud-session");
  EXPECT_EQ(cloud_session_save(app(), kOtherToken).error(), "Could not save the cloud session");
  for (const auto& entry : fs::directory_iterator(folder()))
    EXPECT_NE(entry.path().extension(), ".tmp") << "the token must not stay behind in the clear";
  EXPECT_EQ(cloud_session_load(app()).error(), "Could not read the saved cloud session");
  EXPECT_EQ(cloud_session_clear(app()).error(), "Could not remove the saved cloud session");
  EXPECT_TRUE(fs::is_directory(folder() / "cloud-session")) << "clearing never removes a folder";
  fs::remove(folder() / "cloud-session");

  // Something at the old fixed temporary name no longer stands in the way: each save has a
  // temporary of its own.
  ASSERT_TRUE(cloud_session_save(app(), kToken));
  fs::create_directory(folder() / "cloud-session.tmp");
  ASSERT_TRUE(cloud_session_save(app(), kOtherToken));
  EXPECT_EQ(saved_token(folder() / "cloud-session"), kOtherToken);
}

// A copy that a crashed save left behind goes with the token; one that a save is writing
// right now (young) stays for that save to rename.
TEST_F(IdentityFilesTest, ClearRemovesALeftoverTemporaryCopyToo) {
  fs::create_directories(folder());
  const auto long_ago =
      std::chrono::duration_cast<std::chrono::seconds>(
          (std::chrono::system_clock::now() - platform::private_leftover_age - std::chrono::minutes(1))
              .time_since_epoch())
          .count();
  const auto plant_old = [&](const fs::path& at) {
    write_bytes(at, kOtherToken);
    ASSERT_TRUE(corvane::testing::set_file_time(at, long_ago));
  };
  write_bytes(folder() / "cloud-session", kToken);
  plant_old(folder() / "cloud-session.tmp");
  plant_old(folder() / "cloud-session.Ab12Cd.tmp");
  write_bytes(folder() / "cloud-session.Ef34Gh.tmp", kOtherToken);  // being written
  ASSERT_TRUE(cloud_session_clear(app()));
  EXPECT_FALSE(fs::exists(folder() / "cloud-session"));
  EXPECT_FALSE(fs::exists(folder() / "cloud-session.tmp"));
  EXPECT_FALSE(fs::exists(folder() / "cloud-session.Ab12Cd.tmp"));
  EXPECT_TRUE(fs::exists(folder() / "cloud-session.Ef34Gh.tmp"));
  plant_old(folder() / "cloud-session.tmp");  // only the copy is left
  ASSERT_TRUE(cloud_session_clear(app()));
  EXPECT_FALSE(fs::exists(folder() / "cloud-session.tmp"));
}

TEST_F(IdentityFilesTest, AFileWhereTheFolderShouldBeFailsEveryWrite) {
  fs::create_directories(folder().parent_path());
  write_bytes(folder(), "not a folder");
  EXPECT_EQ(cloud_session_save(app(), kToken).error(), "Could not save the cloud session");
  EXPECT_EQ(device_id(app(), kId).error(), "Could not save the device id");
  // Reading and removing find nothing there, as when the folder is missing.
  EXPECT_EQ(*cloud_session_load(app()), std::nullopt);
  EXPECT_TRUE(cloud_session_clear(app()));
}

#ifndef _WIN32  // FIFOs and links as Linux makes them
// What another program of the user may plant in the data folder. Nothing is followed, nothing
// blocks, and a link's target is never written.
TEST_F(IdentityFilesTest, PlantedLinksAndSpecialFilesAreNeverFollowed) {
  fs::create_directories(folder());
  const fs::path victim = temp_.path() / "victim";
  write_bytes(victim, "untouched");
  for (const char* name : {"cloud-session.tmp", "device-id.tmp", "studio-mcp-path.tmp"})
    fs::create_symlink(victim, folder() / name);
  ASSERT_TRUE(cloud_session_save(app(), kToken));
  EXPECT_EQ(*device_id(app(), kId), kId);
  EXPECT_EQ(read_bytes(victim), "untouched");

  struct Case {
    std::function<void(const fs::path&)> plant;
    const char* what;
  } cases[] = {
      {[](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, "a FIFO"},
      {[](const fs::path& at) { fs::create_symlink("/dev/zero", at); }, "a link to /dev/zero"},
      {[&](const fs::path& at) { fs::create_symlink(victim, at); }, "a link to another file"},
      {[](const fs::path& at) { write_bytes(at, std::string(1 << 20, 'a')); }, "a file of a megabyte"},
  };
  for (const auto& c : cases) {
    for (const char* name : {"cloud-session", "device-id"}) fs::remove(folder() / name);
    c.plant(folder() / "cloud-session");
    c.plant(folder() / "device-id");
    EXPECT_EQ(cloud_session_load(app()).error(), "Could not read the saved cloud session") << c.what;
    // No valid id is stored: the fresh one takes the planted thing's place.
    EXPECT_EQ(*device_id(app(), kOtherId), kOtherId) << c.what;
    EXPECT_EQ(read_bytes(folder() / "device-id"), kOtherId) << c.what;
    ASSERT_TRUE(cloud_session_save(app(), kOtherToken)) << c.what;
    EXPECT_EQ(*cloud_session_load(app()), kOtherToken) << c.what;
    EXPECT_EQ(read_bytes(victim), "untouched") << c.what;
  }
}
#endif

TEST_F(IdentityFilesTest, ClearAnswersForTheTokenFileAlone) {
  fs::create_directories(folder() / "cloud-session.tmp" / "inside");  // cannot be removed
  EXPECT_TRUE(cloud_session_clear(app()));
  write_bytes(folder() / "cloud-session", kToken);
  EXPECT_TRUE(cloud_session_clear(app()));
  EXPECT_FALSE(fs::exists(folder() / "cloud-session"));
  fs::create_directories(folder() / "cloud-session");
  EXPECT_EQ(cloud_session_clear(app()).error(), "Could not remove the saved cloud session");
}

TEST_F(IdentityFilesTest, TokenIsJudgedBeforeTheFolder) {
  const AppData homeless{};
  EXPECT_EQ(cloud_session_save(homeless, kToken.substr(1)).error(), "Invalid cloud session token");
  EXPECT_EQ(cloud_session_save(homeless, kToken + " ").error(), "Invalid cloud session token");
  EXPECT_EQ(cloud_session_save(homeless, kToken).error(), "The app data folder is unavailable");
  EXPECT_EQ(cloud_session_load(homeless).error(), "The app data folder is unavailable");
  EXPECT_EQ(cloud_session_clear(homeless).error(), "The app data folder is unavailable");
  EXPECT_EQ(device_id(homeless, kId).error(), "The app data folder is unavailable");
}

TEST_F(IdentityFilesTest, DeviceIdIsStoredOnceAndThenKept) {
  EXPECT_EQ(device_id(app(), " " + kId).error(), "Invalid device id");  // fresh is not trimmed
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_EQ(*device_id(app(), kId), kId);
  EXPECT_EQ(read_bytes(folder() / "device-id"), kId);
  EXPECT_FALSE(fs::exists(folder() / "device-id.tmp"));
  EXPECT_EQ(*device_id(app(), kOtherId), kId);
  EXPECT_EQ(*device_id(app(), "not an id"), kId);  // a stored id makes fresh irrelevant
}

TEST_F(IdentityFilesTest, StoredDeviceIdIsTrimmedOrReplacedWhenDamaged) {
  fs::create_directories(folder());
  struct Case {
    std::string stored;
    std::string answer;
  };
  const Case cases[] = {
      {kOtherId + "\n", kOtherId},                      // kept, file untouched
      {"\xE2\x80\x83" + kOtherId + " \r\n", kOtherId},  // Unicode blanks trimmed too
      {"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE", kId},    // upper case is invalid
      {kOtherId.substr(1), kId},                        // too short
      {"", kId},                                        // empty
      {kOtherId + "\xFF", kId},                         // not UTF-8
  };
  for (const auto& c : cases) {
    write_bytes(folder() / "device-id", c.stored);
    EXPECT_EQ(*device_id(app(), kId), c.answer) << c.stored;
    EXPECT_EQ(read_bytes(folder() / "device-id"), c.answer == kId ? kId : c.stored) << c.stored;
  }
  // With nothing valid stored, an invalid fresh id is refused and the file left alone.
  write_bytes(folder() / "device-id", "junk");
  EXPECT_EQ(device_id(app(), "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE").error(), "Invalid device id");
  EXPECT_EQ(read_bytes(folder() / "device-id"), "junk");
}

// Callers at once (here threads; processes in the command tool's tests) all answer the one
// id that ends up stored, whether they make the first one or replace a damaged one.
TEST_F(IdentityFilesTest, ConcurrentCallersAgreeOnTheStoredDeviceId) {
  const std::optional<std::string> first_ids[] = {std::nullopt, "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE", "garbage"};
  for (const auto& first_id : first_ids) {
    fs::remove_all(folder());
    if (first_id) {
      fs::create_directories(folder());
      write_bytes(folder() / "device-id", *first_id);
    }
    std::vector<std::string> answers(50);
    std::vector<std::thread> callers;
    for (std::size_t i = 0; i < answers.size(); ++i) {
      callers.emplace_back([&, i] {
        char fresh[37];
        std::snprintf(fresh, sizeof fresh, "%08zx-0000-4000-8000-000000000000", i);
        auto id = device_id(app(), fresh);
        answers[i] = id ? *id : "error: " + id.error();
      });
    }
    for (auto& caller : callers) caller.join();
    const std::string stored = read_bytes(folder() / "device-id");
    for (const auto& answer : answers) EXPECT_EQ(answer, stored) << first_id.value_or("nothing");
  }
}

TEST_F(IdentityFilesTest, DeviceIdSaveFailureLeavesNoCopy) {
  fs::create_directories(folder() / "device-id");
  EXPECT_EQ(device_id(app(), kId).error(), "Could not save the device id");
  EXPECT_FALSE(fs::exists(folder() / "device-id.tmp"));
  EXPECT_TRUE(fs::is_directory(folder() / "device-id"));
}

TEST_F(IdentityFilesTest, SiblingPaths) {
  EXPECT_EQ(*cloud_session_path(app()), folder() / "cloud-session");
  EXPECT_EQ(*device_id_path(app()), folder() / "device-id");
  EXPECT_EQ(*studio_mcp_path_file(app()), folder() / "studio-mcp-path");
  EXPECT_EQ(studio_mcp_path_file(AppData{}).error(), "The app data folder is unavailable");
}

}  // namespace
}  // namespace corvane::host
