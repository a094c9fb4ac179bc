// Starting StudioMCP and the MCP handshake, against the real fake server.
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <atomic>
#include <thread>

#include "common/app_identity.hpp"
#include "session_support.hpp"

using namespace corvane;
using namespace corvane::bridge;
using namespace corvane::bridge::test;

TEST(SessionStart, HandshakeWritesExactLinesAndIdsThenRequestsContinueTheCount) {
  FakeStudioFolder fake;
  auto bridge = bridge_for(fake.executable());
  auto session = ensure_session(*bridge);
  ASSERT_TRUE(session.has_value()) << session.error();
  EXPECT_EQ(bridge->current_session(), *session);
  EXPECT_EQ((*session)->program(), fake.executable());

  auto answer = send_request(**session, bridge->take_request_id(), tool_call("list_roblox_studios"), 20s);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ((*answer)["id"], 3);

  const auto lines = lines_of(fake.received());
  ASSERT_EQ(lines.size(), 4u) << fake.received();
  EXPECT_EQ(lines[0], R"({"id":1,"jsonrpc":"2.0","method":"initialize","params":{"capabilities":{},)"
                      R"("clientInfo":{"name":")" +
                          std::string(app_product_name) + R"(","version":")" + std::string(app_version) +
                          R"("},"protocolVersion":"2024-11-05"}})");
  EXPECT_EQ(lines[1], R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  EXPECT_EQ(lines[2], R"({"id":2,"jsonrpc":"2.0","method":"tools/list","params":{}})");
  EXPECT_EQ(lines[3],
            R"({"id":3,"jsonrpc":"2.0","method":"tools/call","params":{"arguments":{},"name":"list_roblox_studios"}})");
  EXPECT_EQ(fake.received().back(), '\n');
  EXPECT_EQ(fake.starts().size(), 1u);

  // A live session is reused.
  auto again = ensure_session(*bridge);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *session);
  EXPECT_EQ(fake.starts().size(), 1u);
}

TEST(SessionStart, HandshakeFailuresNameTheStepAndTheStandardErrorTail) {
  const std::string exited = "StudioMCP did not complete the MCP handshake: " + std::string(studio_exited_text);
  struct Case {
    const char* what;
    Json scenario;
    std::string expected;
  } cases[] = {
      {"initialize answered with an error", Json::parse(R"({"rules": [{"method": "initialize",
                    "steps": [{"reply_error": {"message": "x", "code": -32602}}]}]})"),
       R"(StudioMCP did not complete the MCP handshake: {"code":-32602,"message":"x"})"},
      {"initialize answered with a null error", Json::parse(R"({"rules": [{"method": "initialize",
                    "steps": [{"raw": "{\"id\":{id},\"error\":null,\"result\":{}}\n"}]}]})"),
       "StudioMCP did not complete the MCP handshake: null"},
      {"exits after writing to standard error",
       Json::parse(R"({"at_start": [{"stderr": "  cannot reach Studio\n"}, {"delay_ms": 300}, {"exit": 1}]})"),
       exited + " (cannot reach Studio)"},
      {"aborts on initialize after a warning", Json::parse(R"({"rules": [{"method": "initialize",
                    "steps": [{"stderr": "warning: old\n"}, {"delay_ms": 300}, {"abort": true}]}]})"),
       exited + " (warning: old)"},
      {"closes standard output on tools/list",
       Json::parse(R"({"rules": [{"method": "tools/list", "steps": [{"close_stdout": true}]}]})"), exited},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.expected == exited && !corvane::testing::child_can_close_its_output()) continue;
    FakeStudioFolder fake(c.scenario);
    auto bridge = bridge_for(fake.executable());
    auto session = ensure_session(*bridge);
    ASSERT_FALSE(session.has_value());
    EXPECT_EQ(session.error(), (Error{ErrorKind::start_failed, c.expected}));
    EXPECT_EQ(bridge->current_session(), nullptr);
    // The failed child was killed and reaped.
    ASSERT_EQ(fake.starts().size(), 1u);
    EXPECT_TRUE(was_reaped(fake.starts()[0]));
    EXPECT_EQ(bridge->session_generation(), 0u);
  }
}

TEST(SessionStart, InitializeTimeoutFailsAndUnansweredToolsListPasses) {
  BridgeTimings timings = short_timings();
  timings.handshake_request_limit = 150ms + corvane::testing::kProgramStartAllowance;
  {
    FakeStudioFolder fake(Json::parse(R"({"rules": [{"method": "initialize", "steps": []}]})"));
    auto bridge = bridge_for(fake.executable(), timings);
    auto session = ensure_session(*bridge);
    ASSERT_FALSE(session.has_value());
    EXPECT_EQ(session.error(),
              (Error{ErrorKind::start_failed, "StudioMCP did not complete the MCP handshake: studio_timeout"}));
  }
  {
    // tools/list answered only after its limit: the start passes and the late answer is
    // dropped without disturbing the next request.
    const auto late = 400ms + corvane::testing::kProgramStartAllowance;
    FakeStudioFolder fake(
        Json{{"rules",
              {{{"method", "tools/list"},
                {"steps", {{{"delay_ms", late.count()}}, {{"default", true}}, {{"stderr", "late answer sent\n"}}}}}}}});
    auto bridge = bridge_for(fake.executable(), timings);
    auto session = ensure_session(*bridge);
    ASSERT_TRUE(session.has_value()) << session.error();
    ASSERT_TRUE(eventually([&] { return stderr_tail_text(**session) == "late answer sent"; }));
    auto answer = send_request(**session, bridge->take_request_id(), tool_call("echo", {{"n", 1}}), 20s);
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ((*answer)["id"], 3);
    EXPECT_EQ((*answer)["result"]["echo"]["arguments"]["n"], 1);
  }
  {
    // tools/list answered with an error still passes.
    FakeStudioFolder fake(
        Json::parse(R"({"rules": [{"method": "tools/list", "steps": [{"reply_error": {"code": 1}}]}]})"));
    auto bridge = bridge_for(fake.executable(), timings);
    EXPECT_TRUE(ensure_session(*bridge).has_value());
  }
}

#ifndef _WIN32  // system texts and links of Linux; the Windows cases are in tests/windows
TEST(SessionStart, StartFailuresTellMissingProgramsApartAndStoreNothing) {
  FakeStudioFolder fake;
  const auto missing = fake.dir() / "nowhere" / "StudioMCP";
  const auto not_found = [](const std::string& path) {
    return Error{ErrorKind::not_found, "StudioMCP was not found at " + path + ". Is Roblox Studio installed?"};
  };
  {
    auto bridge = bridge_for(missing);
    auto session = ensure_session(*bridge);
    ASSERT_FALSE(session.has_value());
    EXPECT_EQ(session.error(), not_found(missing.string()));
    EXPECT_EQ(bridge->current_session(), nullptr);
  }
  {
    auto bridge = bridge_for("corvane-no-such-studiomcp");
    EXPECT_EQ(ensure_session(*bridge).error(), not_found("corvane-no-such-studiomcp"));
  }
  {
    auto bridge = bridge_for(fake.dir() / "missing.bat");
    EXPECT_EQ(ensure_session(*bridge).error(), not_found((fake.dir() / "missing.bat").string()));
  }
  {
    fake.write("plain-file", "not a program");
    ::chmod((fake.dir() / "plain-file").c_str(), 0644);
    auto bridge = bridge_for(fake.dir() / "plain-file");
    EXPECT_EQ(ensure_session(*bridge).error(),
              (Error{ErrorKind::start_failed,
                     "Could not start StudioMCP at " + (fake.dir() / "plain-file").string() + ": Permission denied"}));
  }
  {
    // A launcher whose path the command interpreter would act on is never run.
    fake.write("odd%name.bat", "echo started > started-anyway\n");
    auto bridge = bridge_for(fake.dir() / "odd%name.bat");
    EXPECT_EQ(
        ensure_session(*bridge).error(),
        (Error{ErrorKind::start_failed, "Could not start StudioMCP at " + (fake.dir() / "odd%name.bat").string() +
                                            ": the path holds a character that the command interpreter acts on"}));
    EXPECT_FALSE(std::filesystem::exists(fake.dir() / "started-anyway"));
  }
  {
    // Bytes that are not UTF-8 show as U+FFFD.
    auto bridge = bridge_for(fake.dir() / "St\xFFudio");
    EXPECT_EQ(ensure_session(*bridge).error(), not_found(fake.dir().string() + "/St\xEF\xBF\xBDudio"));
  }
  {
    // Nothing was stored: once the program is there the next call starts it.
    auto bridge = bridge_for(fake.dir() / "later");
    EXPECT_FALSE(ensure_session(*bridge).has_value());
    std::filesystem::create_symlink(fake.executable(), fake.dir() / "later");
    EXPECT_TRUE(ensure_session(*bridge).has_value());
  }
}
#endif

TEST(SessionStart, EightConcurrentCallersCauseOneStart) {
  // A slow initialize keeps the start under way while the others arrive.
  FakeStudioFolder fake(
      Json::parse(R"({"rules": [{"method": "initialize", "steps": [{"delay_ms": 300}, {"default": true}]}]})"));
  auto bridge = bridge_for(fake.executable());
  std::vector<std::shared_ptr<StudioSession>> sessions(8);
  std::vector<std::thread> callers;
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    callers.emplace_back([&, i] {
      auto session = ensure_session(*bridge);
      if (session) sessions[i] = *session;
    });
  }
  for (auto& caller : callers) caller.join();
  for (const auto& session : sessions) {
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session, sessions[0]);
  }
  EXPECT_EQ(fake.starts().size(), 1u);
  EXPECT_EQ(bridge->last_request_id(), 2u);
}

#ifndef _WIN32  // a shell script; the cmd.exe launcher is tested in tests/windows
TEST(SessionStart, BatchLauncherRunsThroughTheInterpreterAndDiesWithItsGroup) {
  FakeStudioFolder fake;
  // The launcher waits for the real server, which holds the pipes as its grandchild.
  fake.write("mcp.Bat", "\"" + fake.executable().string() + "\"\necho launcher-done >&2\n");
  auto bridge = bridge_for(fake.dir() / "mcp.Bat");
  auto session = ensure_session(*bridge);
  ASSERT_TRUE(session.has_value()) << session.error();
  auto answer = send_request(**session, bridge->take_request_id(), tool_call("echo"), 20s);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  ASSERT_EQ(fake.starts().size(), 1u);
  const int server = fake.starts()[0];
  const int launcher = (*session)->child().pid();
  EXPECT_NE(server, launcher);
  EXPECT_TRUE(is_running(server));

  session->reset();
  reset_session(*bridge, true);
  EXPECT_EQ(proc_state(launcher), 0);  // reaped
  EXPECT_TRUE(eventually([&] { return !is_running(server); }));
}
#endif
