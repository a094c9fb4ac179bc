// The Studio listing step end to end, through the fake StudioMCP started for real.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "bridge/discovery/discovery.hpp"
#include "bridge/session/mcp_session.hpp"
#include "bridge/session/studio_listing.hpp"
#include "common/text.hpp"
#include "fake_studio.hpp"

namespace corvane::bridge {
namespace {

using namespace std::chrono_literals;
using testing::FakeStudioFolder;

BridgeTimings quick_timings() {
  BridgeTimings timings;
  timings.handshake_request_limit = 10s;
  timings.listing_first_phase = 300ms;
  timings.listing_second_phase = 200ms;
  timings.listing_request_limit = 5s;
  timings.listing_pause = 10ms;
  return timings;
}

// A bridge without STUDIO_MCP: discovery finds StudioMCP through the saved-path file.
struct SavedPathBridge {
  explicit SavedPathBridge(BridgeTimings timings = quick_timings(), std::function<void()> after_locate = {})
      : saved_file(folder.dir() / "studio-mcp-path"),
        bridge(std::make_shared<StudioBridge>(
            std::nullopt,
            [hook = std::move(after_locate)](StudioBridge& b) {
              auto found = choose_studio_mcp_executable(b);
              if (hook) hook();
              return found;
            },
            timings)) {
    bridge->set_saved_path_file(saved_file);
  }

  void save(const std::filesystem::path& exe) const {
    std::ofstream(saved_file, std::ios::trunc) << exe.string() << "\n";
  }

  FakeStudioFolder folder;  // holds only the saved-path file
  std::filesystem::path saved_file;
  std::shared_ptr<StudioBridge> bridge;
};

std::shared_ptr<StudioBridge> override_bridge(const FakeStudioFolder& fake, BridgeTimings timings = quick_timings()) {
  return std::make_shared<StudioBridge>(
      fake.executable(), [](StudioBridge& b) { return *b.studio_mcp_override; }, timings);
}

std::set<std::string> known_ids(StudioBridge& bridge) {
  const auto session = bridge.current_session();
  return session ? session->studio_ids() : std::set<std::string>{};
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

constexpr const char* kListCall = R"("name":"list_roblox_studios")";

Json list_rule(Json steps, int times = -1) {
  Json rule{{"tool", "list_roblox_studios"}, {"steps", std::move(steps)}};
  if (times > 0) rule["times"] = times;
  return rule;
}

TEST(ListingSession, TwoPlacesAreListedWholeAndRemembered) {
  const Json studios = Json::parse(R"([
    {"id": "place-1", "name": "Obby", "extra": {"players": 2}},
    {"id": "place-2", "name": "Tycoon"}])");
  FakeStudioFolder fake(Json{{"studios", studios}});
  auto bridge = override_bridge(fake);

  const auto listed = studio_list_blocking(*bridge, false);
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(to_json(*listed), Json({{"studios", studios}}));
  EXPECT_EQ(known_ids(*bridge), (std::set<std::string>{"place-1", "place-2"}));
  // initialize (1), tools/list (2), then the listing with the next id.
  EXPECT_NE(
      fake.received().find(
          R"({"id":3,"jsonrpc":"2.0","method":"tools/call","params":{"arguments":{},"name":"list_roblox_studios"}})"
          "\n"),
      std::string::npos);
}

TEST(ListingSession, PlacesWithoutStringIdKeepPollingAndEmptyTheKnownSet) {
  FakeStudioFolder fake(
      Json{{"rules", Json::array({
                         list_rule(Json::array({Json{{"studios", Json::parse(R"([{"id":"place-1"}])")}}}), 1),
                         list_rule(Json::array({Json{{"studios", Json::parse(R"([{"id":7},{"name":"no id"},"x"])")}}})),
                     })}});
  auto bridge = override_bridge(fake);

  ASSERT_TRUE(studio_list_blocking(*bridge, false));
  EXPECT_EQ(known_ids(*bridge), std::set<std::string>{"place-1"});

  const auto listed = studio_list_blocking(*bridge, false);
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_TRUE(listed->studios.empty());
  EXPECT_EQ(listed->program, fake.executable().string());
  EXPECT_TRUE(known_ids(*bridge).empty());
  EXPECT_GE(count_of(fake.received(), kListCall), 3u);  // the second step polled more than once
  EXPECT_EQ(fake.starts().size(), 1u);
}

TEST(ListingSession, MultiByteDiagnosticIsCutAtThreeHundredScalarValues) {
  std::string sentence;
  for (int i = 0; i < 200; ++i) sentence += "Ünïcødé ";  // 8 scalars, 13 bytes
  FakeStudioFolder fake(Json{{"rules", Json::array({list_rule(Json::array({Json{{"notice", sentence}}}))})}});
  auto bridge = override_bridge(fake);

  const auto listed = studio_list_blocking(*bridge, false);
  ASSERT_TRUE(listed) << listed.error();
  std::string expected;
  for (int i = 0; i < 37; ++i) expected += "Ünïcødé ";
  expected += "Ünïc";
  EXPECT_EQ(to_json(*listed),
            Json({{"studios", Json::array()}, {"program", fake.executable().string()}, {"diagnostic", expected}}));
}

TEST(ListingSession, LaterAnswersReplaceTheDiagnosticButTimeoutsKeepIt) {
  // A sentence, then the unreachable notice: nothing to say.
  FakeStudioFolder replaced(
      Json{{"rules", Json::array({
                         list_rule(Json::array({Json{{"notice", "Studio is loading a place"}}}), 1),
                         list_rule(Json::array({Json{{"notice", "Unable to reach Roblox Studio right now"}}})),
                     })}});
  auto first = studio_list_blocking(*override_bridge(replaced), false);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(to_json(*first), Json({{"studios", Json::array()}, {"program", replaced.executable().string()}}));

  // A sentence, then attempts that run out of time: the sentence stays.
  BridgeTimings timings = quick_timings();
  timings.listing_request_limit = 100ms;
  FakeStudioFolder kept(Json{{"rules", Json::array({
                                           list_rule(Json::array({Json{{"notice", "Studio is loading a place"}}}), 1),
                                           list_rule(Json::array({Json{{"delay_ms", 2000}}})),
                                       })}});
  auto second = studio_list_blocking(*override_bridge(kept, timings), false);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->diagnostic, "Studio is loading a place");
  EXPECT_GE(count_of(kept.received(), kListCall), 2u);
}

TEST(ListingSession, RejectedConnectionOnStandardErrorGivesAuthRejected) {
  struct Case {
    const char* stderr_text;
    bool rejected;
  };
  const Case cases[] = {
      {"2024-05-01 ERROR Rejected WebSocket Request: bad origin\n", true},
      {"FAILED TO PREPARE WS AUTHENTICATION TOKEN\n", true},
      {"Failed to Install Authentication Token (code 5)\n", true},
      {"gate Action=Reject Status=401\n", true},
      {"gate ACTION=REJECT\nreason=Token_Mismatch\n", true},
      {"action=reject No_Auth_Header\n", true},
      {"action=Reject reason=NO_HOST_TOKEN\n", true},
      {"gate action=reject reason=rate_limited\n", false},
  };
  for (const Case& c : cases) {
    FakeStudioFolder fake(Json{{"at_start", Json::array({Json{{"stderr", c.stderr_text}}})}});
    const auto listed = studio_list_blocking(*override_bridge(fake), false);
    ASSERT_TRUE(listed) << listed.error();
    const Json result = to_json(*listed);
    EXPECT_EQ(result.contains("issue"), c.rejected) << c.stderr_text;
    if (c.rejected) {
      EXPECT_EQ(result["issue"], "auth_rejected");
    }
    EXPECT_EQ(result["diagnostic"], "stderr: " + std::string(trim(c.stderr_text))) << c.stderr_text;
  }
}

TEST(ListingSession, ChangedExecutableRestartsAnIdleSessionBeforeTheFirstAttempt) {
  SavedPathBridge saved;
  FakeStudioFolder first;   // lists nothing
  FakeStudioFolder second;  // lists nothing either
  saved.save(first.executable());

  const auto before = studio_list_blocking(*saved.bridge, false);
  ASSERT_TRUE(before) << before.error();
  EXPECT_EQ(before->program, first.executable().string());

  const std::size_t asked_before = count_of(first.received(), kListCall);
  saved.save(second.executable());
  const auto after = studio_list_blocking(*saved.bridge, false);
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(after->program, second.executable().string());
  EXPECT_EQ(saved.bridge->session_generation(), 1u);
  // The idle session went before the second step's first attempt.
  EXPECT_EQ(first.starts().size(), 1u);
  EXPECT_EQ(count_of(first.received(), kListCall), asked_before);
  EXPECT_GE(count_of(second.received(), kListCall), 1u);
}

TEST(ListingSession, SessionThatKnowsAStudioIsKeptOnChangeAndOnReset) {
  SavedPathBridge saved;
  FakeStudioFolder first(Json{{"studios", Json::parse(R"([{"id":"place-1"}])")}});
  FakeStudioFolder second;
  saved.save(first.executable());
  ASSERT_TRUE(studio_list_blocking(*saved.bridge, false));

  saved.save(second.executable());
  const auto kept = studio_list_blocking(*saved.bridge, true);
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(to_json(*kept), Json::parse(R"({"studios":[{"id":"place-1"}]})"));
  EXPECT_EQ(saved.bridge->session_generation(), 0u);
  EXPECT_TRUE(second.starts().empty());
}

TEST(ListingSession, ResetReplacesASessionThatKnowsNoStudio) {
  FakeStudioFolder fake;  // lists nothing
  auto bridge = override_bridge(fake);
  ASSERT_TRUE(studio_list_blocking(*bridge, false));
  ASSERT_TRUE(studio_list_blocking(*bridge, true));
  EXPECT_EQ(fake.starts().size(), 2u);
  EXPECT_EQ(bridge->session_generation(), 1u);
}

TEST(ListingSession, OverrideIsNeverComparedWithDiscovery) {
  FakeStudioFolder chosen;
  FakeStudioFolder elsewhere;
  int located = 0;
  auto bridge = std::make_shared<StudioBridge>(
      chosen.executable(),
      [&](StudioBridge& b) {
        ++located;
        return *b.studio_mcp_override;
      },
      quick_timings());
  for (int round = 0; round < 2; ++round) {
    const auto listed = studio_list_blocking(*bridge, false);
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(listed->program, chosen.executable().string());
  }
  EXPECT_EQ(located, 1);  // only the one start
  EXPECT_EQ(chosen.starts().size(), 1u);
  EXPECT_EQ(bridge->session_generation(), 0u);
}

TEST(ListingSession, CrashInTheFirstPhaseFailsAtOnce) {
  BridgeTimings timings = quick_timings();
  timings.listing_first_phase = 5s;
  FakeStudioFolder fake(Json{{"rules", Json::array({list_rule(Json::array({Json{{"exit", 3}}}))})}});
  const auto listed = studio_list_blocking(*override_bridge(fake, timings), false);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error(), studio_exited());
  EXPECT_EQ(fake.starts().size(), 1u);  // no second attempt
}

TEST(ListingSession, CrashInTheSecondPhaseIsIgnored) {
  FakeStudioFolder first;  // lists nothing
  FakeStudioFolder crashing(Json{{"rules", Json::array({list_rule(Json::array({Json{{"exit", 3}}}))})}});
  // Discovery changes its mind once the first session has been found.
  std::unique_ptr<SavedPathBridge> saved;
  bool switched = false;
  saved = std::make_unique<SavedPathBridge>(quick_timings(), [&] {
    if (!switched) {
      switched = true;
      saved->save(crashing.executable());
    }
  });
  saved->save(first.executable());

  const auto listed = studio_list_blocking(*saved->bridge, false);
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_TRUE(listed->studios.empty());
  EXPECT_EQ(listed->program, crashing.executable().string());
  EXPECT_EQ(first.starts().size(), 1u);
  EXPECT_GE(crashing.starts().size(), 1u);
  EXPECT_EQ(saved->bridge->session_generation(), 1u);
}

TEST(ListingSession, ConcurrentResetIsRetriedNotReportedAsACrash) {
  BridgeTimings timings = quick_timings();
  timings.listing_first_phase = 20s;  // the retry must not depend on the deadline
  FakeStudioFolder fake(Json{{"rules", Json::array({list_rule(Json::array({Json{{"delay_ms", 30000}}}))})}});
  auto bridge = override_bridge(fake, timings);

  std::expected<StudioListResult, Error> listed = std::unexpected(Error{ErrorKind::refused, "not run"});
  std::thread step([&] { listed = studio_list_blocking(*bridge, false); });

  // Once the first listing request waits in the fake, another command replaces the session.
  for (int i = 0; i < 2000 && count_of(fake.received(), kListCall) == 0; ++i) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(count_of(fake.received(), kListCall), 1u);
  fake.set_scenario(Json{{"studios", Json::parse(R"([{"id":"place-9"}])")}});
  reset_session(*bridge, true);
  step.join();

  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(to_json(*listed), Json::parse(R"({"studios":[{"id":"place-9"}]})"));
  EXPECT_EQ(fake.starts().size(), 2u);
  EXPECT_EQ(bridge->session_generation(), 1u);
}

TEST(ListingSession, StartFailureIsTheStepsError) {
  FakeStudioFolder folder;
  const auto missing = folder.dir() / "gone" / "StudioMCP";
  auto bridge = std::make_shared<StudioBridge>(
      missing, [](StudioBridge& b) { return *b.studio_mcp_override; }, quick_timings());
  const auto listed = studio_list_blocking(*bridge, false);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error(), studio_not_found(missing));
  EXPECT_EQ(listed.error().sentence,
            "StudioMCP was not found at " + missing.string() + ". Is Roblox Studio installed?");
}

}  // namespace
}  // namespace corvane::bridge
