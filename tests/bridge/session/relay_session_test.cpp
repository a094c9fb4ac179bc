// The tool relay end to end, through the fake StudioMCP started for real.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "bridge/session/mcp_session.hpp"
#include "bridge/session/studio_listing.hpp"
#include "bridge/session/studio_relay.hpp"
#include "fake_studio.hpp"

namespace corvane::bridge {
namespace {

using namespace std::chrono_literals;
using testing::FakeStudioFolder;

constexpr const char* kGate = "studio_rpc relays tools/list and tools/call only, not ";
constexpr const char* kListCall = R"("name":"list_roblox_studios")";

BridgeTimings quick_timings() {
  BridgeTimings timings;
  timings.handshake_request_limit = 10s;
  timings.listing_first_phase = 300ms;
  timings.listing_second_phase = 200ms;
  timings.listing_pause = 10ms;
  timings.studio_wait_limit = 10s;
  timings.relay_probe_limit = 5s;
  timings.relay_probe_pause = 10ms;
  return timings;
}

std::shared_ptr<StudioBridge> override_bridge(const std::filesystem::path& exe,
                                              BridgeTimings timings = quick_timings()) {
  return std::make_shared<StudioBridge>(
      exe, [](StudioBridge& b) { return *b.studio_mcp_override; }, timings);
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

Json call(const std::string& tool, Json arguments, Json id = 1) {
  return Json{{"jsonrpc", "2.0"},
              {"id", std::move(id)},
              {"method", "tools/call"},
              {"params", {{"name", tool}, {"arguments", std::move(arguments)}}}};
}

TEST(RelaySession, RefusedMethodsNeverStartStudioMcp) {
  FakeStudioFolder fake;
  auto bridge = override_bridge(fake.executable());
  const std::pair<Json, std::string> cases[] = {
      {Json{{"id", 1}, {"params", Json::object()}}, R"("")"},
      {Json::array({Json{{"method", "tools/list"}}}), R"("")"},
      {Json{{"method", nullptr}}, R"("")"},
      {Json{{"id", 1}, {"method", "initialize"}}, R"("initialize")"},
      {Json{{"method", "resources/list"}}, R"("resources/list")"},
  };
  for (const auto& [request, shown] : cases) {
    const auto answer = studio_rpc_blocking(*bridge, request, std::nullopt);
    ASSERT_FALSE(answer) << request.dump();
    EXPECT_EQ(answer.error(), (Error{ErrorKind::refused, kGate + shown}));
  }
  EXPECT_TRUE(fake.starts().empty());
  EXPECT_EQ(bridge->last_request_id(), 0u);
}

TEST(RelaySession, CallersIdIsPutBackWhateverStudioMcpSaw) {
  FakeStudioFolder fake(Json{
      {"rules",
       Json::array(
           {Json{{"tool", "broken"},
                 {"steps", Json::array({Json{{"reply_error", {{"code", -32000}, {"message", "no such tool"}}}}})}}})}});
  auto bridge = override_bridge(fake.executable());

  const auto listed =
      studio_rpc_blocking(*bridge, Json::parse(R"({"id":1,"jsonrpc":"2.0","method":"tools/list"})"), 30);
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ((*listed)["id"], 1);
  EXPECT_TRUE((*listed)["result"].contains("tools"));
  // The handshake took ids 1 and 2; the caller's 1 travelled as 3.
  EXPECT_NE(fake.received().find(R"({"id":3,"jsonrpc":"2.0","method":"tools/list"})"
                                 "\n"),
            std::string::npos);

  const auto named = studio_rpc_blocking(*bridge, call("echo_me", {{"x", 1}}, "req-A"), 30);
  ASSERT_TRUE(named) << named.error();
  EXPECT_EQ((*named)["id"], "req-A");
  EXPECT_EQ((*named)["result"]["echo"]["arguments"], Json({{"x", 1}}));

  Json no_id = call("echo_me", Json::object());
  no_id.erase("id");
  const auto anonymous = studio_rpc_blocking(*bridge, no_id, 30);
  ASSERT_TRUE(anonymous) << anonymous.error();
  ASSERT_TRUE(anonymous->contains("id"));
  EXPECT_TRUE((*anonymous)["id"].is_null());

  const auto failed = studio_rpc_blocking(*bridge, call("broken", Json::object(), Json{{"k", 7}}), 30);
  ASSERT_TRUE(failed) << failed.error();
  EXPECT_EQ(*failed, Json::parse(R"({"error":{"code":-32000,"message":"no such tool"},"id":{"k":7},"jsonrpc":"2.0"})"));
}

TEST(RelaySession, WaitsUntilTheTargetStudioIsListed) {
  FakeStudioFolder fake(
      Json{{"studios", Json::parse(R"([{"id":"place-1","name":"Obby"}])")},
           {"rules", Json::array({Json{{"tool", "list_roblox_studios"},
                                       {"times", 3},
                                       {"steps", Json::array({Json{{"studios", Json::array()}}})}}})}});
  auto bridge = override_bridge(fake.executable());

  const auto answer =
      studio_rpc_blocking(*bridge, call("execute_luau", {{"studio_id", "place-1"}, {"code", "return 1"}}), 30);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["id"], 1);
  EXPECT_EQ((*answer)["result"]["echo"]["name"], "execute_luau");

  const std::string received = fake.received();
  EXPECT_EQ(count_of(received, kListCall), 4u);  // three empty lists, then the place
  EXPECT_GT(received.find(R"("name":"execute_luau")"), received.rfind(kListCall));

  // Now known: the next call goes at once, without another listing.
  ASSERT_TRUE(studio_rpc_blocking(*bridge, call("execute_luau", {{"studio_id", "place-1"}}), 30));
  EXPECT_EQ(count_of(fake.received(), kListCall), 4u);
}

TEST(RelaySession, CallIsRelayedAnywayWhenTheWaitBudgetRunsOut) {
  BridgeTimings timings = quick_timings();
  timings.studio_wait_limit = 200ms;
  FakeStudioFolder fake;  // never lists a place
  auto bridge = override_bridge(fake.executable(), timings);
  ASSERT_TRUE(ensure_session(*bridge).has_value());  // the budget goes to listings, not the start

  const auto answer = studio_rpc_blocking(*bridge, call("execute_luau", {{"studio_id", "ghost"}}, 42), 30);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["id"], 42);
  EXPECT_EQ((*answer)["result"]["echo"]["arguments"]["studio_id"], "ghost");
  EXPECT_GE(count_of(fake.received(), kListCall), 2u);
}

TEST(RelaySession, UntargetedCallsAreRelayedWithoutProbes) {
  FakeStudioFolder fake(Json{{"studios", Json::parse(R"([{"id":"place-1"}])")}});
  auto bridge = override_bridge(fake.executable());
  const Json requests[] = {
      Json{{"id", 1}, {"method", "tools/list"}, {"params", {{"arguments", {{"studio_id", "place-1"}}}}}},
      call("execute_luau", {{"studio_id", 5}}),
      call("execute_luau", Json::object()),
      call("list_roblox_studios", {{"studio_id", "place-1"}}),
  };
  for (const Json& request : requests) {
    ASSERT_TRUE(studio_rpc_blocking(*bridge, request, 30)) << request.dump();
  }
  // Only the relayed listing itself, and its answer does not teach the session anything.
  EXPECT_EQ(count_of(fake.received(), kListCall), 1u);
  EXPECT_TRUE(bridge->current_session()->knows_no_studio());
}

TEST(RelaySession, ParallelRelaysAnsweredOutOfOrderGetTheirOwnAnswers) {
  FakeStudioFolder fake(Json{
      {"rules", Json::array({
                    Json{{"tool", "slow"}, {"steps", Json::array({Json{{"delay_ms", 150}}, Json{{"echo", true}}})}},
                    Json{{"tool", "medium"}, {"steps", Json::array({Json{{"delay_ms", 60}}, Json{{"echo", true}}})}},
                })}});
  auto bridge = override_bridge(fake.executable());
  ASSERT_TRUE(studio_rpc_blocking(*bridge, Json{{"id", 0}, {"method", "tools/list"}}, 30));

  constexpr int kCallers = 32;
  const char* tools[] = {"slow", "medium", "fast"};
  std::vector<std::expected<Json, Error>> answers(kCallers, std::unexpected(Error{ErrorKind::refused, "not run"}));
  std::vector<std::thread> callers;
  for (int i = 0; i < kCallers; ++i) {
    callers.emplace_back([&, i] {
      answers[static_cast<std::size_t>(i)] =
          studio_rpc_blocking(*bridge, call(tools[i % 3], {{"caller", i}}, "caller-" + std::to_string(i)), 30);
    });
  }
  for (auto& caller : callers) caller.join();
  for (int i = 0; i < kCallers; ++i) {
    const auto& answer = answers[static_cast<std::size_t>(i)];
    ASSERT_TRUE(answer) << i << ": " << answer.error();
    EXPECT_EQ((*answer)["id"], "caller-" + std::to_string(i));
    EXPECT_EQ((*answer)["result"]["echo"]["arguments"]["caller"], i);
    EXPECT_EQ((*answer)["result"]["echo"]["name"], tools[i % 3]);
  }
}

TEST(RelaySession, NoAnswerInTimeIsAStudioTimeoutWithoutRetry) {
  FakeStudioFolder fake(
      Json{{"rules", Json::array({Json{{"tool", "stuck"},
                                       {"steps", Json::array({Json{{"delay_ms", 10000}}, Json{{"echo", true}}})}}})}});
  auto bridge = override_bridge(fake.executable());
  const auto answer = studio_rpc_blocking(*bridge, call("stuck", Json::object()), 0);  // 1 s
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), studio_timed_out());
  EXPECT_EQ(count_of(fake.received(), R"("name":"stuck")"), 1u);
}

TEST(RelaySession, StudioMcpExitingMidCallFailsTheCall) {
  FakeStudioFolder fake(
      Json{{"rules", Json::array({Json{{"tool", "crash"}, {"steps", Json::array({Json{{"exit", 9}}})}}})}});
  auto bridge = override_bridge(fake.executable());
  const auto answer = studio_rpc_blocking(*bridge, call("crash", Json::object()), 30);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), studio_exited());
  EXPECT_EQ(fake.starts().size(), 1u);
}

TEST(RelaySession, StartFailureEndsTheWaitAndIsTheError) {
  auto bridge = override_bridge("/nonexistent/folder/StudioMCP");
  const auto answer = studio_rpc_blocking(*bridge, call("execute_luau", {{"studio_id", "place-1"}}), 30);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(),
            (Error{ErrorKind::not_found,
                   "StudioMCP was not found at /nonexistent/folder/StudioMCP. Is Roblox Studio installed?"}));
}

}  // namespace
}  // namespace corvane::bridge
