/*
 * Checks how the arguments of a second launch become calls on a SecondLaunchTarget, and how
 * url_scheme reads the scheme of a string. A recording target logs its calls as text, so comparing
 * one vector settles which calls came, with which link and in what order. The window flag decides
 * whether the window calls are expected at all.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/second_launch.hpp"

namespace corvane::host {
namespace {

constexpr std::string_view kSchemes[] = {"robloxdev"};

// has_main_window answers from the flag and leaves no entry in calls, so the expected lists hold
// however often it is asked.
struct RecordingTarget final : SecondLaunchTarget {
  bool window = true;
  std::vector<std::string> calls;
  void take_deep_link(const std::string& link) override { calls.push_back("link " + link); }
  bool has_main_window() override { return window; }
  void unminimize() override { calls.push_back("unminimize"); }
  void set_focus() override { calls.push_back("set_focus"); }
};

TEST(SecondLaunch, OnlyALoneLinkOfTheSchemeIsTaken) {
  const std::string link = "robloxdev://oauth/callback?code=abc&state=xyz";
  struct Case {
    std::vector<std::string> args;
    bool taken;
  };
  // The program name counts as args[0]. A valid link is refused once "--more" follows it, and an
  // empty list must be handled too.
  for (const Case& c : {
           Case{{"/usr/bin/corvane", link}, true},
           Case{{"/usr/bin/corvane", "ROBLOXDEV://oauth/callback"}, true},
           Case{{"/usr/bin/corvane"}, false},
           Case{{}, false},
           Case{{"/usr/bin/corvane", link, "--more"}, false},
           Case{{"/usr/bin/corvane", "https://roblox.com/"}, false},
           Case{{"/usr/bin/corvane", "robloxdevx://oauth"}, false},
           Case{{"/usr/bin/corvane", "robloxdev"}, false},
           Case{{"/usr/bin/corvane", "robloxdev://with space"}, false},
           Case{{"/usr/bin/corvane", "--automation"}, false},
       }) {
    RecordingTarget t;
    on_second_instance(t, c.args, kSchemes);
    std::vector<std::string> want;
    if (c.taken) want.push_back("link " + c.args[1]);
    // Refused arguments still bring the window forward, after any link.
    want.push_back("unminimize");
    want.push_back("set_focus");
    EXPECT_EQ(t.calls, want) << (c.args.size() > 1 ? c.args[1] : "(no argument)");
  }
}

TEST(SecondLaunch, WithoutTheWindowOnlyTheLinkIsTaken) {
  RecordingTarget t;
  t.window = false;
  on_second_instance(t, std::vector<std::string>{"corvane", "robloxdev://oauth/callback"}, kSchemes);
  EXPECT_EQ(t.calls, std::vector<std::string>{"link robloxdev://oauth/callback"});
}

TEST(UrlScheme, ParsesTheSchemePart) {
  EXPECT_EQ(url_scheme("Https://x"), "https");
  EXPECT_EQ(url_scheme("a+b-c.d:rest"), "a+b-c.d");
  EXPECT_EQ(url_scheme("1abc:x"), std::nullopt);
  EXPECT_EQ(url_scheme(":x"), std::nullopt);
  EXPECT_EQ(url_scheme("no-colon"), std::nullopt);
  EXPECT_EQ(url_scheme("a_b:x"), std::nullopt);
  // The control character sits after the colon, so a well-formed scheme alone is not enough.
  EXPECT_EQ(url_scheme("tel:\x7f"), std::nullopt);
}

}  // namespace
}  // namespace corvane::host
