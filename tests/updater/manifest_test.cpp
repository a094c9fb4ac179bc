#include "shell/updater/manifest.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane::updater {
namespace {

using ::testing::HasSubstr;
using namespace std::string_literals;

const SemVer kCurrent = *SemVer::parse("0.1.26");

std::string manifest(const std::string& version, const std::string& platforms) {
  return R"({"version":")" + version +
         R"(","notes":"Faster Studio listing","pub_date":"2026-01-02T03:04:05Z","platforms":)" + platforms + "}";
}

const std::string kBothPlatforms = R"({"linux-x86_64":{"url":"https://example.test/corvane","signature":"c2ln"},)"
                                   R"("windows-x86_64":{"url":"https://example.test/corvane.exe","signature":"d2lu"}})";

TEST(Manifest, OffersAStrictlyNewerVersionWithThisPlatformsDownload) {
  const auto offered = parse_manifest(manifest("0.1.27", kBothPlatforms), kCurrent, "linux-x86_64");
  ASSERT_TRUE(offered.has_value()) << offered.error();
  ASSERT_TRUE(offered->has_value());
  const Release& release = **offered;
  EXPECT_EQ(release.version, "0.1.27");
  EXPECT_EQ(release.notes, "Faster Studio listing");
  EXPECT_EQ(release.pub_date, "2026-01-02T03:04:05Z");
  EXPECT_EQ(release.url, "https://example.test/corvane");
  EXPECT_EQ(release.signature, "c2ln");

  const auto windows = parse_manifest(manifest("1.0.0", kBothPlatforms), kCurrent, "windows-x86_64");
  ASSERT_TRUE(windows.has_value() && windows->has_value());
  EXPECT_EQ((*windows)->url, "https://example.test/corvane.exe");
}

TEST(Manifest, OffersNothingForTheSameOrAnOlderVersion) {
  for (const char* version : {"0.1.26", "0.1.26+rebuild", "0.1.25", "0.1.27-beta.1"}) {
    // A pre-release of 0.1.27 is newer than 0.1.26; the others are not.
    const auto offered = parse_manifest(manifest(version, kBothPlatforms), kCurrent, "linux-x86_64");
    ASSERT_TRUE(offered.has_value()) << version << ": " << offered.error();
    EXPECT_EQ(offered->has_value(), std::string(version) == "0.1.27-beta.1") << version;
  }
  // Without a newer version the missing platform does not matter.
  const auto old_windows_only =
      parse_manifest(manifest("0.1.20", R"({"windows-x86_64":{"url":"https://x.test/a","signature":"cw=="}})"),
                     kCurrent, "linux-x86_64");
  ASSERT_TRUE(old_windows_only.has_value());
  EXPECT_FALSE(old_windows_only->has_value());
}

TEST(Manifest, RefusesWhatIsNotAValidManifest) {
  struct Case {
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {"<html>Bad gateway</html>", "not valid JSON"},
      {"", "not valid JSON"},
      // A NUL ends no JSON text: what follows one counts, and so does one inside a string.
      {manifest("0.1.27", kBothPlatforms) + "\0junk"s, "not valid JSON"},
      {manifest("0.1.27\0"s, kBothPlatforms), "not valid JSON"},
      {"[1,2]", "not an object"},
      {R"({"platforms":{}})", "no version"},
      {R"({"version":27,"platforms":{}})", "no version"},
      {manifest("v0.1.27", kBothPlatforms), "\"v0.1.27\" is not a semantic version"},
      {manifest("0.1", kBothPlatforms), "is not a semantic version"},
      {R"({"version":"0.1.27"})", "no platforms"},
      {manifest("0.1.27", "[]"), "no platforms"},
      {manifest("0.1.27", R"({"linux-x86_64":"https://x.test/a"})"), "linux-x86_64 is not an object"},
      {manifest("0.1.27", R"({"linux-x86_64":{"signature":"cw=="}})"), "linux-x86_64 has no url"},
      {manifest("0.1.27", R"({"linux-x86_64":{"url":"https://x.test/a","signature":""}})"), "has no signature"},
      {R"({"version":"0.1.27","notes":5,"platforms":{}})", "notes is not text"},
      {manifest("0.1.27", R"({"windows-x86_64":{"url":"https://x.test/a","signature":"cw=="}})"),
       "The update 0.1.27 has no download for linux-x86_64"},
  };
  for (const auto& c : cases) {
    const auto offered = parse_manifest(c.text, kCurrent, "linux-x86_64");
    ASSERT_FALSE(offered.has_value()) << c.text;
    EXPECT_THAT(offered.error(), HasSubstr(c.error)) << c.text;
  }
}

}  // namespace
}  // namespace corvane::updater
