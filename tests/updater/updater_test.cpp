#include "shell/updater/updater.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support.hpp"

namespace corvane::updater {
namespace {

using ::testing::HasSubstr;
using namespace corvane::updater::testing;
namespace fs = std::filesystem;

// A release server with a published 0.1.27 for this platform, and an installed 0.1.26.
class UpdaterAgainstServer : public PublishedRelease {
 protected:
  UpdaterAgainstServer()
      : PublishedRelease(patterned_bytes(40'000, 4), patterned_bytes(300'000, 5), "2026-01-02T03:04:05Z") {}

  void SetUp() override {
    PublishedRelease::SetUp();
    fs::permissions(program_, fs::perms::owner_all);
  }

  Release checked(const Updater& updater) const {
    const auto offered = updater.check();
    if (!offered) throw std::runtime_error(offered.error());
    if (!offered->has_value()) throw std::runtime_error("no update offered");
    return **offered;
  }

  void expect_installed_untouched() const {
    EXPECT_EQ(read_bytes(program_), installed_);
    EXPECT_EQ(std::distance(fs::directory_iterator(program_.parent_path()), fs::directory_iterator()), 1)
        << "something was left beside the program";
  }
};

TEST_F(UpdaterAgainstServer, OffersOnlyAStrictlyNewerVersion) {
  const Updater updater(settings());
  const auto offered = updater.check();
  ASSERT_TRUE(offered.has_value()) << offered.error();
  ASSERT_TRUE(offered->has_value());
  EXPECT_EQ((*offered)->version, "0.1.27");
  EXPECT_EQ((*offered)->url, server_.url("/corvane-0.1.27"));

  for (const char* version : {"0.1.26", "0.1.25", "0.0.99"}) {
    publish(version, server_.url("/corvane-0.1.27"), "c2ln");
    const auto none = updater.check();
    ASSERT_TRUE(none.has_value()) << version << ": " << none.error();
    EXPECT_FALSE(none->has_value()) << version;
  }
}

TEST_F(UpdaterAgainstServer, DownloadsVerifiesAndInstallsWithProgressInOrder) {
  const Updater updater(settings());
  std::vector<DownloadEvent> events;
  const auto done =
      updater.download_and_install(checked(updater), [&](const DownloadEvent& e) { events.push_back(e); });
  ASSERT_TRUE(done.has_value()) << done.error();
  EXPECT_EQ(read_bytes(program_), release_);
  EXPECT_EQ(fs::status(program_).permissions() & fs::perms::mask, fs::perms::owner_all);

  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().kind, DownloadEvent::Kind::Started);
  EXPECT_EQ(events.front().content_length, release_.size());
  EXPECT_EQ(events.back().kind, DownloadEvent::Kind::Finished);
  std::uint64_t total = 0;
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, DownloadEvent::Kind::Progress) << i;
    EXPECT_GT(events[i].chunk_length, 0u);
    total += events[i].chunk_length;
  }
  EXPECT_EQ(total, release_.size());
}

TEST_F(UpdaterAgainstServer, InstallsALegacySignatureAndFollowsAnHttpsRedirect) {
  publish("0.1.27", server_.url("/redirect/corvane-0.1.27"), sign(key_, server_.root() / "corvane-0.1.27", true));
  const Updater updater(settings());
  const auto done = updater.download_and_install(checked(updater), {});
  ASSERT_TRUE(done.has_value()) << done.error();
  EXPECT_EQ(read_bytes(program_), release_);
}

TEST_F(UpdaterAgainstServer, DownloadAloneInstallsNothingUntilAsked) {
  const Updater updater(settings());
  auto update = updater.download(checked(updater), {});
  ASSERT_TRUE(update.has_value()) << update.error();
  EXPECT_EQ(update->version(), "0.1.27");
  expect_installed_untouched();
  ASSERT_TRUE(updater.install(*update).has_value());
  EXPECT_EQ(read_bytes(program_), release_);
}

TEST_F(UpdaterAgainstServer, RefusedDownloadsLeaveTheProgramIntact) {
  const KeyPair other = make_key_pair(dir_.path(), "other");
  Bytes flipped = release_;
  flipped[12'345] ^= 0x80;
  write_bytes(server_.root() / "flipped", flipped);

  struct Case {
    const char* name;
    std::string pubkey;
    std::string url;
    std::string signature;
    std::string error;
  };
  const std::string good = sign(key_, server_.root() / "corvane-0.1.27");
  // The other key's pubkey with the release key's id: the ids match but the key does not.
  const Bytes release_key_file = read_bytes(key_.public_file);
  const Bytes other_key_file = read_bytes(other.public_file);
  const std::string release_text(release_key_file.begin(), release_key_file.end());
  const std::string other_text(other_key_file.begin(), other_key_file.end());
  Bytes other_blob = unbase64(other_text.substr(other_text.find('\n') + 1, 56));
  const Bytes release_blob = unbase64(release_text.substr(release_text.find('\n') + 1, 56));
  std::copy(release_blob.begin() + 2, release_blob.begin() + 10, other_blob.begin() + 2);
  const std::string wrong_key_text = release_text.substr(0, release_text.find('\n') + 1) + base64(other_blob) + "\n";
  const std::string wrong_key = base64(Bytes(wrong_key_text.begin(), wrong_key_text.end()));

  const Case cases[] = {
      {"the wrong key", wrong_key, server_.url("/corvane-0.1.27"), good, "signature does not match the download"},
      {"a different key id", other.pubkey, server_.url("/corvane-0.1.27"), good, "signed with a different key"},
      {"a flipped byte", key_.pubkey, server_.url("/flipped"), good, "signature does not match the download"},
      {"a truncated download", key_.pubkey, server_.url("/truncated/corvane-0.1.27"), good,
       "Could not download the update"},
      {"a 404", key_.pubkey, server_.url("/missing"), good, "HTTP status 404"},
      {"a signature that is no signature", key_.pubkey, server_.url("/corvane-0.1.27"), "bm90IGEgc2ln",
       "not a valid minisign signature"},
      {"an http download", key_.pubkey, "http://127.0.0.1:1/corvane-0.1.27", good, "Could not download the update"},
  };
  for (const auto& c : cases) {
    publish("0.1.27", c.url, c.signature);
    UpdaterSettings s = settings();
    s.pubkey = c.pubkey;
    const Updater updater(s);
    const auto done = updater.download_and_install(checked(updater), {});
    ASSERT_FALSE(done.has_value()) << c.name;
    EXPECT_THAT(done.error(), HasSubstr(c.error)) << c.name;
    expect_installed_untouched();
  }
}

TEST_F(UpdaterAgainstServer, ADownloadOverTheLimitIsRefused) {
  UpdaterSettings s = settings();
  s.limits.download_max_bytes = release_.size() - 1;
  const Updater updater(s);
  const auto done = updater.download_and_install(checked(updater), {});
  ASSERT_FALSE(done.has_value());
  EXPECT_THAT(done.error(), HasSubstr("larger than"));
  expect_installed_untouched();
}

TEST_F(UpdaterAgainstServer, RefusedChecksSayWhy) {
  struct Case {
    const char* name;
    std::string manifest;  // empty: leave the published one
    std::string endpoint;  // empty: the real one
    const char* error;
  };
  const std::string platform(current_platform());
  const Case cases[] = {
      {"a manifest that is not JSON", "<html>502 Bad Gateway</html>", "", "not valid JSON"},
      {"a manifest without this platform",
       R"({"version":"0.2.0","platforms":{"other-os":{"url":"https://127.0.0.1/x","signature":"cw=="}}})", "",
       "has no download for"},
      {"a manifest with no version", R"({"platforms":{}})", "", "has no version"},
      {"a 404", "", "/desktop/missing.json", "HTTP status 404"},
  };
  for (const auto& c : cases) {
    if (!c.manifest.empty()) write_manifest(c.manifest);
    UpdaterSettings s = settings();
    if (!c.endpoint.empty()) s.endpoint = server_.url(c.endpoint);
    const auto offered = Updater(s).check();
    ASSERT_FALSE(offered.has_value()) << c.name;
    EXPECT_THAT(offered.error(), HasSubstr(c.error)) << c.name;
  }
}

TEST_F(UpdaterAgainstServer, TrustsOnlyVerifiedServers) {
  UpdaterSettings s = settings();
  s.ca_file.reset();  // the system's certificates do not know the test server
  const auto offered = Updater(s).check();
  ASSERT_FALSE(offered.has_value());
  EXPECT_THAT(offered.error(), HasSubstr("Could not download the update manifest"));

  s = settings();
  s.endpoint = "http://127.0.0.1:1/desktop/latest.json";
  EXPECT_FALSE(Updater(s).check().has_value());
}

TEST_F(UpdaterAgainstServer, ManifestRequestsHaveASizeAndTimeLimit) {
  UpdaterSettings s = settings();
  s.limits.manifest_max_bytes = 50;
  auto offered = Updater(s).check();
  ASSERT_FALSE(offered.has_value());
  EXPECT_THAT(offered.error(), HasSubstr("larger than 50 bytes"));

  s = settings();
  s.endpoint = server_.url("/hang");
  s.limits.manifest_timeout = std::chrono::milliseconds(300);
  offered = Updater(s).check();
  ASSERT_FALSE(offered.has_value());
  EXPECT_THAT(offered.error(), HasSubstr("Could not download the update manifest"));
}

TEST_F(UpdaterAgainstServer, AStopRequestEndsAWaitingRequest) {
  UpdaterSettings s = settings();
  s.endpoint = server_.url("/hang");
  s.limits.manifest_timeout = std::chrono::minutes(10);
  std::stop_source stop;
  stop.request_stop();
  const auto offered = Updater(s).check(stop.get_token());
  ASSERT_FALSE(offered.has_value());
  EXPECT_THAT(offered.error(), HasSubstr("cancelled"));
}

}  // namespace
}  // namespace corvane::updater
