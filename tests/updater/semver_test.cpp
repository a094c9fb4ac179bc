#include "shell/updater/semver.hpp"

#include <gtest/gtest.h>

namespace corvane::updater {
namespace {

TEST(SemVer, AcceptsOnlyTheStrictForm) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"0.1.26", true},
      {"1.0.0-alpha.1", true},
      {"1.0.0-x-y.7+build.5", true},
      {"1.0.0+20260102", true},
      {"0.0.0", true},
      {"18446744073709551615.0.0", true},
      {"v0.1.27", false},
      {"0.1", false},
      {"0.1.26.1", false},
      {"01.1.1", false},
      {"1.01.1", false},
      {"1.0.0-01", false},
      {"1.0.0-", false},
      {"1.0.0+", false},
      {"1.0.0-a..b", false},
      {"1.0.0-a_b", false},
      {" 1.0.0", false},
      {"1.0.0 ", false},
      {"", false},
      {"1.0.x", false},
      {"18446744073709551616.0.0", false},
      {"-1.0.0", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SemVer::parse(c.text).has_value(), c.valid) << c.text;
  }
}

TEST(SemVer, OrdersByPrecedence) {
  // Each one is older than the next.
  const char* ordered[] = {
      "0.1.9",      "0.1.26",       "0.1.27",        "0.2.0",      "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
      "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0",       "1.0.1",         "1.10.0",
      "2.0.0",
  };
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    const auto older = SemVer::parse(ordered[i]);
    const auto newer = SemVer::parse(ordered[i + 1]);
    ASSERT_TRUE(older && newer) << ordered[i];
    EXPECT_EQ(compare(*older, *newer), std::strong_ordering::less) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_EQ(compare(*newer, *older), std::strong_ordering::greater) << ordered[i + 1] << " > " << ordered[i];
  }
}

TEST(SemVer, BuildMetadataDoesNotCount) {
  EXPECT_EQ(compare(*SemVer::parse("0.1.26+a"), *SemVer::parse("0.1.26")), std::strong_ordering::equal);
  EXPECT_EQ(compare(*SemVer::parse("0.1.26+a"), *SemVer::parse("0.1.26+b")), std::strong_ordering::equal);
}

}  // namespace
}  // namespace corvane::updater
