// Requests on a live session: routing by id, deadlines, odd output lines and a child that
// goes away, all through the real fake server.
#include <atomic>
#include <optional>
#include <thread>

#include "bridge/session/pipe_threads.hpp"
#include "common/text.hpp"
#include "session_support.hpp"

using namespace corvane;
using namespace corvane::bridge;
using namespace corvane::bridge::test;

TEST(SessionRequests, AnswersArriveOutOfOrderAndReachTheirOwnWaiters) {
  FakeStudioFolder fake(Json::parse(R"({"rules": [
      {"tool": "slow", "steps": [{"delay_ms": 300}, {"echo": true}]},
      {"tool": "medium", "steps": [{"delay_ms": 100}, {"echo": true}]}]})"));
  auto bridge = bridge_for(fake.executable());
  auto session = ensure_session(*bridge);
  ASSERT_TRUE(session.has_value()) << session.error();

  const char* tools[] = {"slow", "medium", "fast"};
  constexpr int callers = 24;
  std::vector<std::expected<Json, Error>> answers(callers, std::unexpected(Error{ErrorKind::refused, "unset"}));
  std::vector<std::uint64_t> ids(callers);
  std::vector<std::thread> threads;
  for (int i = 0; i < callers; ++i) {
    threads.emplace_back([&, i] {
      const auto id = bridge->take_request_id();
      ids[static_cast<std::size_t>(i)] = id;
      answers[static_cast<std::size_t>(i)] = send_request(**session, id, tool_call(tools[i % 3], {{"caller", i}}), 20s);
    });
  }
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < callers; ++i) {
    const auto& answer = answers[static_cast<std::size_t>(i)];
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ((*answer)["id"], ids[static_cast<std::size_t>(i)]);
    EXPECT_EQ((*answer)["result"]["echo"]["arguments"]["caller"], i);
    EXPECT_EQ((*answer)["result"]["echo"]["name"], tools[i % 3]);
  }
  // Every line reached the child whole.
  const auto lines = lines_of(fake.received());
  EXPECT_EQ(lines.size(), 3u + callers);
  for (const auto& line : lines) EXPECT_TRUE(parse_json(line).has_value()) << line;
}

TEST(SessionRequests, CallersIdAndProtocolAreReplaced) {
  FakeStudioFolder fake;
  auto bridge = bridge_for(fake.executable());
  auto session = ensure_session(*bridge);
  ASSERT_TRUE(session.has_value());
  Json message = tool_call("echo");
  message["id"] = "caller-7";
  message["jsonrpc"] = "1.0";
  auto answer = send_request(**session, 41, message, 20s);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ((*answer)["id"], 41);
  EXPECT_EQ(lines_of(fake.received()).back(),
            R"({"id":41,"jsonrpc":"2.0","method":"tools/call","params":{"arguments":{},"name":"echo"}})");
}

TEST(SessionRequests, OddOutputLinesAreSkippedAndTheRealAnswerStillArrives) {
  // Before the real answer (ending in CRLF) the child writes lines that must not count.
  Json odd_steps = Json::array();
  for (const char* line : {
           R"({"id":{id}.0,"result":"float"})",
           R"({"id":1e0,"result":"exponent"})",
           R"({"id":-0,"result":"negative zero"})",
           R"({"id":"{id}","result":"text id"})",
           R"({"id":{id},"method":"notifications/progress","result":"notification"})",
           R"({"id":{id},"result":"first"}{"id":{id},"result":"second"})",
           "not json",
           "",
           R"([{"id":{id}}])",
           "\xEF\xBB\xBF{\"id\":{id},\"result\":\"byte-order mark\"}",
           "{\"id\":{id},\"result\":\"real\"}\r",
       }) {
    odd_steps.push_back(Json::object({{"raw", std::string(line) + "\n"}}));
  }
  Json scenario = Json::parse(R"({"rules": [
      {"tool": "long", "steps": [{"big_reply_bytes": 20000}]},
      {"tool": "bad-utf8", "steps": [{"raw_hex": "7b226964223a"}, {"raw": "{id},\"result\":\""},
                                     {"raw_hex": "ff227d0a"}, {"reply": "after"}]}]})");
  scenario["rules"].push_back(Json::object({{"tool", "odd"}, {"steps", odd_steps}}));
  FakeStudioFolder fake(scenario);
  auto bridge = bridge_for(fake.executable());
  auto session = ensure_session(*bridge);
  ASSERT_TRUE(session.has_value()) << session.error();

  auto odd = send_request(**session, bridge->take_request_id(), tool_call("odd"), 20s);
  ASSERT_TRUE(odd.has_value()) << odd.error();
  EXPECT_EQ((*odd)["result"], "real");

  // A line far longer than the read buffer.
  auto long_answer = send_request(**session, bridge->take_request_id(), tool_call("long"), 20s);
  ASSERT_TRUE(long_answer.has_value()) << long_answer.error();
  EXPECT_EQ((*long_answer)["result"]["data"].get<std::string>(), std::string(20000, 'x'));

  // Invalid UTF-8 inside a string reads as U+FFFD, so the answer arrives (the second answer
  // to the same id finds no waiter).
  auto lossy = send_request(**session, bridge->take_request_id(), tool_call("bad-utf8"), 20s);
  ASSERT_TRUE(lossy.has_value()) << lossy.error();
  EXPECT_EQ((*lossy)["result"], "\xEF\xBF\xBD");
  EXPECT_TRUE(session_is_alive(**session, bridge->timings.stuck_write_limit));
}

// Answers that once crashed the program or left their caller waiting out the whole limit:
// each ends its request at once, and the session carries on.
TEST(SessionRequests, HostileAnswersEndTheirRequestAtOnce) {
  FakeStudioFolder fake(Json::parse(R"({"rules": [
      {"tool": "deep", "steps": [{"nested_reply": 100000}]},
      {"tool": "deep-object", "steps": [{"raw": "{\"result\":{\"a\":"}, {"raw": "{id}"}]},
      {"tool": "stray-byte", "steps": [{"raw": "{\"id\":{id},\"result\":{\"text\":\"caf"},
                                       {"raw_hex": "e9227d7d0a"}]}]})"));
  // The "deep-object" answer: 100,000 objects inside one another, its id after them.
  std::string deep_object_tail;
  for (int i = 0; i < 100000; ++i) deep_object_tail += "{\"a\":";
  deep_object_tail += "1" + std::string(100000, '}') + "},\"id\":{id}}\n";
  Json scenario = Json::parse(fake.read("fake-studiomcp.json"));
  scenario["rules"][1]["steps"][1]["raw"] = deep_object_tail;
  fake.set_scenario(scenario);

  auto bridge = bridge_for(fake.executable());
  auto session = ensure_session(*bridge);
  ASSERT_TRUE(session.has_value()) << session.error();
  struct Case {
    const char* tool;
    std::optional<Error> error;  // none: answered
  } cases[] = {
      {"deep", answer_too_deep()},
      {"deep-object", answer_too_deep()},
      {"stray-byte", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    auto answer = send_request(**session, bridge->take_request_id(), tool_call(c.tool), 20s);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << c.tool;
    if (c.error) {
      ASSERT_FALSE(answer.has_value()) << c.tool;
      EXPECT_EQ(answer.error(), *c.error);
    } else {
      ASSERT_TRUE(answer.has_value()) << c.tool << ": " << answer.error();
      EXPECT_EQ((*answer)["result"]["text"], "caf\xEF\xBF\xBD");
    }
  }
  EXPECT_TRUE(session_is_alive(**session, bridge->timings.stuck_write_limit));
  EXPECT_TRUE(call(*bridge, "echo").has_value());
}

// Lines that look like the answer but are none: the request waits on to its deadline.
TEST(SessionRequests, LinesThatAreNoAnswerLeaveTheRequestToItsDeadline) {
  FakeStudioFolder fake(Json::parse(R"({"rules": [
      {"tool": "float", "steps": [{"raw": "{\"id\":{id}.0,\"result\":{}}\n"}]},
      {"tool": "notify", "steps": [{"raw": "{\"id\":{id},\"method\":\"x\",\"params\":{}}\n"}]},
      {"tool": "nul-after", "steps": [{"raw": "{\"id\":{id},\"result\":{}}\u0000garbage\n"}]},
      {"tool": "nul-inside", "steps": [{"raw": "{\"id\":{id},\"result\":\"a\u0000b\"}\n"}]}]})"));
  auto bridge = bridge_for(fake.executable());
  auto session = ensure_session(*bridge);
  ASSERT_TRUE(session.has_value());
  for (const char* tool : {"float", "notify", "nul-after", "nul-inside"}) {
    auto answer = send_request(**session, bridge->take_request_id(), tool_call(tool), 150ms);
    ASSERT_FALSE(answer.has_value()) << tool;
    EXPECT_EQ(answer.error(), studio_timed_out()) << tool;
    EXPECT_TRUE((*session)->pending().is_open());
    EXPECT_EQ((*session)->pending().waiting(), 0u);
  }
}

// StudioMCP floods lines that carry the waiting request's id but are no JSON (a glance takes
// each for the answer): the request still ends by its limit, and an answer that follows the
// flood still arrives. The flood ends by itself and the session carries on.
TEST(SessionRequests, AFloodOfBrokenLinesWithTheRequestsIdEndsTheRequestByItsLimit) {
  const auto flood = [](std::size_t line_bytes, int for_ms) {
    return Json{
        {"flood", R"({"id":{id},"result":{"p":"{pad}"},"z":tru})"}, {"line_bytes", line_bytes}, {"for_ms", for_ms}};
  };
  struct Case {
    const char* tool;
    Json steps;
    std::chrono::milliseconds limit;
    std::optional<Json> answer;  // none: runs into its limit
  } cases[] = {
      {"small-lines", Json::array({flood(1024, 3000)}), 1s, std::nullopt},
      {"large-lines", Json::array({flood(1 << 20, 3000)}), 1s, std::nullopt},
      {"small-lines-then-answer", Json::array({flood(1024, 500), Json{{"reply", "real"}}}), 20s, Json("real")},
      {"large-lines-then-answer", Json::array({flood(1 << 20, 500), Json{{"reply", "real"}}}), 20s, Json("real")},
  };
  Json scenario = {{"rules", Json::array()}};
  for (const auto& c : cases) scenario["rules"].push_back({{"tool", c.tool}, {"steps", c.steps}});
  FakeStudioFolder fake(scenario);
  auto bridge = bridge_for(fake.executable());
  auto session = ensure_session(*bridge);
  ASSERT_TRUE(session.has_value()) << session.error();
  for (const auto& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    auto answer = send_request(**session, bridge->take_request_id(), tool_call(c.tool), c.limit);
    const auto took = std::chrono::steady_clock::now() - started;
    if (c.answer) {
      ASSERT_TRUE(answer.has_value()) << c.tool << ": " << answer.error();
      EXPECT_EQ((*answer)["result"], *c.answer) << c.tool;
    } else {
      ASSERT_FALSE(answer.has_value()) << c.tool;
      EXPECT_EQ(answer.error(), studio_timed_out()) << c.tool;
      EXPECT_LT(took, c.limit + 1s) << c.tool;
    }
    // Once the flood is over, the next request is answered on the same session.
    auto next = send_request(**session, bridge->take_request_id(), tool_call("echo", {{"after", c.tool}}), 20s);
    ASSERT_TRUE(next.has_value()) << c.tool << ": " << next.error();
    EXPECT_EQ((*next)["result"]["echo"]["arguments"]["after"], c.tool);
    EXPECT_EQ((*session)->pending().waiting(), 0u) << c.tool;
  }
  EXPECT_TRUE(session_is_alive(**session, bridge->timings.stuck_write_limit));
  EXPECT_EQ(fake.starts().size(), 1u);
}

TEST(SessionRequests, LateAnswerAfterTheDeadlineIsDroppedAndTheNextRequestWorks) {
  FakeStudioFolder fake(Json::parse(R"({"rules": [
      {"tool": "late", "steps": [{"delay_ms": 300}, {"reply": "late"}, {"stderr": "late sent\n"}]}]})"));
  auto bridge = bridge_for(fake.executable());
  auto session = ensure_session(*bridge);
  ASSERT_TRUE(session.has_value());
  const auto late_id = bridge->take_request_id();
  auto late = send_request(**session, late_id, tool_call("late"), 50ms);
  EXPECT_EQ(late.error(), studio_timed_out());
  ASSERT_TRUE(eventually([&] { return stderr_tail_text(**session) == "late sent"; }));

  auto next = send_request(**session, bridge->take_request_id(), tool_call("echo", {{"n", 2}}), 20s);
  ASSERT_TRUE(next.has_value()) << next.error();
  EXPECT_NE((*next)["id"], late_id);
  EXPECT_EQ((*next)["result"]["echo"]["arguments"]["n"], 2);
  EXPECT_TRUE(session_is_alive(**session, bridge->timings.stuck_write_limit));
}

TEST(SessionRequests, ChildDyingMidRequestFailsEveryWaiterAndTheNextCallRestarts) {
  FakeStudioFolder fake(Json::parse(R"({"rules": [
      {"tool": "hang", "steps": [{"delay_ms": 60000}, {"echo": true}]},
      {"tool": "die", "steps": [{"exit": 3}]}]})"));
  auto bridge = bridge_for(fake.executable());
  auto session = ensure_session(*bridge);
  ASSERT_TRUE(session.has_value());

  std::vector<std::thread> waiters;
  std::vector<std::string> errors(6);
  for (std::size_t i = 0; i < errors.size(); ++i) {
    waiters.emplace_back([&, i] {
      auto answer = send_request(**session, bridge->take_request_id(), tool_call("hang"), 60s);
      errors[i] = answer ? "answered" : answer.error().sentence;
    });
  }
  // Once every waiter is registered, make the child exit.
  ASSERT_TRUE(eventually([&] { return (*session)->pending().waiting() == errors.size(); }));
  auto died = send_request(**session, bridge->take_request_id(), tool_call("die"), 60s);
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(died.error(), studio_exited());
  for (const auto& error : errors) EXPECT_EQ(error, studio_exited().sentence);

  // Dead now, and later requests fail at once.
  EXPECT_FALSE(session_is_alive(**session, bridge->timings.stuck_write_limit));
  EXPECT_EQ(send_request(**session, bridge->take_request_id(), tool_call("echo"), 60s).error(), studio_exited());

  auto fresh = ensure_session(*bridge);
  ASSERT_TRUE(fresh.has_value()) << fresh.error();
  EXPECT_NE(*fresh, *session);
  EXPECT_EQ(fake.starts().size(), 2u);
  EXPECT_EQ(bridge->session_generation(), 0u);
  EXPECT_TRUE(call(*bridge, "echo").has_value());
}

TEST(SessionRequests, LastAnswerWithoutLineFeedIsRoutedBeforeTheLinkGoesDown) {
  FakeStudioFolder fake(Json::parse(R"({"rules": [
      {"tool": "last", "steps": [{"raw": "{\"id\":{id},\"result\":\"last\"}"}, {"exit": 0}]}]})"));
  auto bridge = bridge_for(fake.executable());
  auto answer = call(*bridge, "last");
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ((*answer)["result"], "last");
  auto& session = *bridge->current_session();
  EXPECT_TRUE(eventually([&] { return !session.pending().is_open(); }));
  EXPECT_FALSE(session_is_alive(session, bridge->timings.stuck_write_limit));
}

TEST(SessionRequests, ClosedStandardOutputWithTheChildRunningMakesTheSessionDead) {
  if (!corvane::testing::child_can_close_its_output()) GTEST_SKIP() << "wine keeps a copy of the child's output";
  FakeStudioFolder fake(Json::parse(R"({"rules": [{"tool": "close", "steps": [{"close_stdout": true}]}]})"));
  auto bridge = bridge_for(fake.executable());
  auto answer = call(*bridge, "close");
  EXPECT_EQ(answer.error(), studio_exited());
  const int first = fake.starts().at(0);
  EXPECT_TRUE(is_running(first));
  EXPECT_FALSE(session_is_alive(*bridge->current_session(), bridge->timings.stuck_write_limit));

  // The next call kills the old child and starts a new one.
  EXPECT_TRUE(call(*bridge, "echo").has_value());
  EXPECT_TRUE(was_reaped(first));
  EXPECT_EQ(fake.starts().size(), 2u);
}

TEST(SessionRequests, StandardErrorTailKeepsTheLastBytesAsValidText) {
  FakeStudioFolder fake(Json::parse(R"({"rules": [
      {"tool": "ascii", "steps": [{"stderr_repeat": "a", "count": 1600}, {"stderr": "END"}, {"reply": {}}]},
      {"tool": "accents", "steps": [{"stderr_repeat": "\u00e9", "count": 1000}, {"stderr": "END"}, {"reply": {}}]},
      {"tool": "blank", "steps": [{"stderr": " \n\t \n\u3000"}, {"reply": {}}]}]})"));
  auto bridge = bridge_for(fake.executable());
  ASSERT_TRUE(call(*bridge, "ascii").has_value());
  auto& session = *bridge->current_session();
  ASSERT_TRUE(eventually([&] { return stderr_tail_text(session).ends_with("END"); }));
  EXPECT_EQ(stderr_tail_text(session), std::string(1497, 'a') + "END");

  ASSERT_TRUE(call(*bridge, "accents").has_value());
  ASSERT_TRUE(eventually([&] {
    return stderr_tail_text(session).ends_with(
        "\xC3\xA9"
        "END");
  }));
  const std::string tail = stderr_tail_text(session);
  EXPECT_LE(tail.size(), 1500u);
  EXPECT_GE(tail.size(), 1497u);
  EXPECT_EQ(valid_utf8_prefix(tail), tail.size());

  ASSERT_TRUE(call(*bridge, "blank").has_value());
  ASSERT_TRUE(eventually([&] { return session.stderr_tail().text().ends_with("\xE3\x80\x80"); }));
  // Trimming works on characters: the spaces, line feeds and U+3000 go.
  EXPECT_TRUE(
      stderr_tail_text(session).ends_with("\xC3\xA9"
                                          "END"));
}

TEST(SessionRequests, HugeWaitLimitMeansNoDeadline) {
  FakeStudioFolder fake;
  auto bridge = bridge_for(fake.executable());
  auto session = ensure_session(*bridge);
  ASSERT_TRUE(session.has_value());
  auto answer = send_request(**session, bridge->take_request_id(), tool_call("echo"), std::chrono::milliseconds::max());
  ASSERT_TRUE(answer.has_value()) << answer.error();
}
