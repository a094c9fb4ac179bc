// The dispatcher on the real bridge and the fake StudioMCP, in process.
#include <gtest/gtest.h>

#include <thread>

#include "bridge/session/mcp_session.hpp"
#include "fake_studio.hpp"
#include "host/studio_wiring.hpp"
#include "host_test_support.hpp"

namespace corvane::host {
namespace {

using testing::start;

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

Json slow_call(int id) {
  return {
      {"request",
       {{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", "slow"}, {"arguments", {}}}}}},
      {"timeoutSecs", 1800}};
}

TEST(DesktopWiring, TwentyRelaysWaitingOnStudioMcpDoNotStarveAListing) {
  // The fake never answers the slow tool; everything else is answered at once.
  corvane::testing::FakeStudioFolder studio(Json{{"studios", {{{"id", "place-1"}, {"name", "Obby"}}}},
                                                 {"rules", {{{"tool", "slow"}, {"steps", {{{"delay_ms", 600000}}}}}}}});
  testing::TempDir data;
  auto bridge = make_studio_bridge(studio.executable().string());
  Runtime runtime;
  const Dispatcher dispatcher(runtime, desktop_command_context(AppData{data.path()}, bridge));

  std::vector<testing::PendingCall> relays;
  for (int i = 0; i < 20; ++i) relays.push_back(*start(dispatcher, "studio_rpc", to_json_text(slow_call(i))));
  // The fake logs what it reads: wait until all twenty calls have reached it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (count_of(studio.received(), "\"slow\"") < 20) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << studio.received();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const auto listed = start(dispatcher, "studio_list")->get();
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ((*listed)["studios"].size(), 1u) << *listed;
  for (const auto& relay : relays) EXPECT_FALSE(relay.answered());

  // Ending the session fails every relay still waiting, with the bridge's own text.
  bridge::reset_session(*bridge, true);
  for (auto& relay : relays) {
    const auto answer = relay.get();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), bridge::studio_exited_text);
  }
}

TEST(DesktopWiring, TheStepsFailWithTheBridgesKindsAndThePageGetsTheirSentences) {
  testing::TempDir data;
  auto bridge = make_studio_bridge((data.path() / "no-studio" / "StudioMCP").string());
  const StudioSteps steps = studio_steps_for(bridge);
  const Json foreign_method = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "resources/list"}};
  struct Case {
    const char* command;
    std::expected<Json, Error> outcome;
    ErrorKind kind;
    Json arguments;
  };
  for (const Case& c : {
           Case{"studio_list", steps.list(false), ErrorKind::not_found, Json::object()},
           Case{"studio_rpc",
                steps.rpc(foreign_method, std::nullopt),
                ErrorKind::refused,
                {{"request", foreign_method}}},
           Case{"studio_mcp_configure",
                steps.configure("hello", data.path() / "studio-mcp-path"),
                ErrorKind::not_found,
                {{"input", "hello"}}},
       }) {
    ASSERT_FALSE(c.outcome) << c.command;
    EXPECT_EQ(c.outcome.error().kind, c.kind) << c.outcome.error();
    Runtime runtime;
    const Dispatcher dispatcher(runtime, desktop_command_context(AppData{data.path()}, bridge));
    const auto answer = start(dispatcher, c.command, to_json_text(c.arguments))->get();
    ASSERT_FALSE(answer) << c.command;
    EXPECT_EQ(answer.error(), c.outcome.error().sentence);
  }
}

TEST(DesktopWiring, AnEmptyStudioMcpValueCountsAsUnset) {
  EXPECT_EQ(make_studio_bridge(std::string())->studio_mcp_override, std::nullopt);
  EXPECT_EQ(make_studio_bridge(std::nullopt)->studio_mcp_override, std::nullopt);
  EXPECT_EQ(make_studio_bridge(" /opt/StudioMCP ")->studio_mcp_override, std::filesystem::path(" /opt/StudioMCP "));
}

}  // namespace
}  // namespace corvane::host
