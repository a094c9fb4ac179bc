// What the tool relay reads from the caller's request: the method gate, the time limit, the
// caller's id and the Studio to wait for.
#include <gtest/gtest.h>

#include "bridge/debug_string.hpp"
#include "bridge/session/studio_relay_request.hpp"

namespace corvane::bridge {
namespace {

constexpr const char* kGate = "studio_rpc relays tools/list and tools/call only, not ";

TEST(RelayRequest, MethodGate) {
  struct Case {
    const char* request;
    const char* refused;  // null when the request passes
  };
  const Case cases[] = {
      {R"({"method":"tools/list"})", nullptr},
      {R"({"method":"tools/call","params":{}})", nullptr},
      {R"({"params":{}})", R"("")"},
      {R"([{"method":"tools/list"}])", R"("")"},
      {R"({"method":5})", R"("")"},
      {R"("tools/list")", R"("")"},
      {R"({"method":"initialize"})", R"("initialize")"},
      {R"({"method":"Tools/List"})", R"("Tools/List")"},
      {R"({"method":"tools/list "})", R"("tools/list ")"},
      {R"({"method":"a\"b\\c\td\ne\r\u0000"})", R"("a\"b\\c\td\ne\r\0")"},
  };
  for (const Case& c : cases) {
    const auto checked = check_relay_method(Json::parse(c.request));
    if (c.refused == nullptr) {
      EXPECT_TRUE(checked) << c.request;
    } else {
      ASSERT_FALSE(checked) << c.request;
      EXPECT_EQ(checked.error().kind, ErrorKind::refused) << c.request;
      EXPECT_EQ(checked.error().sentence, std::string(kGate) + c.refused) << c.request;
    }
  }
}

TEST(RelayRequest, DebugStringEscapes) {
  struct Case {
    std::string text;
    const char* shown;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"it's", R"("it's")"},
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      {"é ü 日本 😀", "\"é ü 日本 😀\""},
      {"e\xCC\x81", R"("e\u{301}")"},                                           // combining acute accent
      {"\xC2\xA0|\xE2\x80\x8B|\xE2\x80\xA8", R"("\u{a0}|\u{200b}|\u{2028}")"},  // nbsp, ZWSP, LS
      {"\xEF\xBB\xBF", R"("\u{feff}")"},                                        // format character
      {"\xEE\x80\x80", R"("\u{e000}")"},                                        // private use
      {"\xF4\x8F\xBF\xBF", R"("\u{10ffff}")"},                                  // noncharacter, unassigned
      {"\xFF", "\"\xEF\xBF\xBD\""},                                             // invalid byte shown as U+FFFD
      {"\xE2\x80\x8D", R"("\u{200d}")"},                                        // zero-width joiner
  };
  for (const Case& c : cases) {
    EXPECT_EQ(debug_string(c.text), c.shown) << c.text;
  }
}

TEST(RelayRequest, TimeLimitDefaultsAndClamps) {
  using std::chrono::seconds;
  const BridgeTimings timings;
  const std::pair<std::optional<std::uint64_t>, seconds> cases[] = {
      {std::nullopt, seconds(120)}, {0, seconds(1)},       {1, seconds(1)},       {5, seconds(5)},
      {1800, seconds(1800)},        {1801, seconds(1800)}, {5000, seconds(1800)}, {UINT64_MAX, seconds(1800)},
  };
  for (const auto& [given, limit] : cases) {
    EXPECT_EQ(relay_time_limit(given, timings), limit) << given.value_or(0);
  }
}

TEST(RelayRequest, WaitBudgetAndProbeLimit) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  const BridgeTimings timings;  // 15 s wait limit, 10 s probes
  struct Case {
    seconds time_limit;
    milliseconds budget;
    milliseconds probe_limit;
  };
  const Case cases[] = {
      {seconds(120), seconds(15), seconds(10)}, {seconds(1800), seconds(15), seconds(10)},
      {seconds(12), seconds(12), seconds(10)},  {seconds(5), seconds(5), seconds(5)},
      {seconds(1), seconds(1), seconds(1)},
  };
  for (const Case& c : cases) {
    const RelayWait wait = relay_wait_limits(c.time_limit, timings.studio_wait_limit, timings);
    EXPECT_EQ(wait.budget, c.budget) << c.time_limit.count();
    EXPECT_EQ(wait.probe_limit, c.probe_limit) << c.time_limit.count();
  }
}

TEST(RelayRequest, CallerIdIsTakenOutAndLeftNull) {
  struct Case {
    const char* request;
    Json id;
  };
  const Case cases[] = {
      {R"({"id":1,"method":"tools/list"})", 1},
      {R"({"id":"abc","method":"tools/list"})", "abc"},
      {R"({"id":{"n":[1]},"method":"tools/list"})", Json{{"n", {1}}}},
      {R"({"method":"tools/list"})", nullptr},
  };
  for (const Case& c : cases) {
    Json request = Json::parse(c.request);
    const bool had_id = request.contains("id");
    EXPECT_EQ(take_caller_id(request), c.id) << c.request;
    EXPECT_EQ(request.contains("id"), had_id) << c.request;
    if (had_id) {
      EXPECT_TRUE(request["id"].is_null()) << c.request;
    }
    EXPECT_EQ(request["method"], "tools/list");
  }
}

TEST(RelayRequest, StudioToWaitFor) {
  struct Case {
    const char* request;
    std::optional<std::string> studio;
  };
  const Case cases[] = {
      {R"({"method":"tools/call","params":{"name":"execute_luau","arguments":{"studio_id":"s1"}}})", "s1"},
      {R"({"method":"tools/call","params":{"arguments":{"studio_id":"s1"}}})", "s1"},
      {R"({"method":"tools/call","params":{"name":"list_roblox_studios","arguments":{"studio_id":"s1"}}})",
       std::nullopt},
      {R"({"method":"tools/list","params":{"name":"x","arguments":{"studio_id":"s1"}}})", std::nullopt},
      {R"({"method":"tools/call","params":{"name":"x","arguments":{"studio_id":7}}})", std::nullopt},
      {R"({"method":"tools/call","params":{"name":"x","arguments":{}}})", std::nullopt},
      {R"({"method":"tools/call","params":{"name":"x","arguments":[]}})", std::nullopt},
      {R"({"method":"tools/call","params":{"name":"x"}})", std::nullopt},
      {R"({"method":"tools/call"})", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(studio_to_wait_for(Json::parse(c.request)), c.studio) << c.request;
  }
}

}  // namespace
}  // namespace corvane::bridge
