// How sessions end: resets, shutdowns, stuck writers, and that no child, zombie or thread
// outlives its session.
#include <algorithm>
#include <future>
#include <optional>
#include <thread>

#include "session_support.hpp"

using namespace corvane;
using namespace corvane::bridge;
using namespace corvane::bridge::test;

TEST(SessionLifecycle, ResetDropsOnlyWhenForcedOrNoStudioIsKnown) {
  FakeStudioFolder fake(Json::parse(R"({"rules": [{"tool": "hang", "steps": [{"delay_ms": 60000}]}]})"));
  auto bridge = bridge_for(fake.executable());

  reset_session(*bridge, true);  // nothing to drop
  EXPECT_EQ(bridge->session_generation(), 0u);

  auto session = ensure_session(*bridge);
  ASSERT_TRUE(session.has_value());
  (*session)->remember_studio_ids({"studio-1"});
  reset_session(*bridge, false);
  EXPECT_EQ(bridge->current_session(), *session);
  EXPECT_EQ(bridge->session_generation(), 0u);

  // A forced reset fails a waiting request.
  std::string waiting;
  std::thread waiter([&] {
    auto answer = send_request(**session, bridge->take_request_id(), tool_call("hang"), 60s);
    waiting = answer ? "answered" : answer.error().sentence;
  });
  ASSERT_TRUE(eventually([&] { return (*session)->pending().waiting() > 0; }));
  reset_session(*bridge, true);
  waiter.join();
  EXPECT_EQ(waiting, studio_exited().sentence);
  EXPECT_EQ(bridge->current_session(), nullptr);
  EXPECT_EQ(bridge->session_generation(), 1u);
  reset_session(*bridge, true);
  EXPECT_EQ(bridge->session_generation(), 1u);

  // Still held here: killed at once, reaped when we let go.
  const int pid = (*session)->child().pid();
  EXPECT_TRUE(eventually([&] { return proc_state(pid) == 'Z'; }));
  session->reset();
  EXPECT_TRUE(was_reaped(pid));

  // Unforced on a session that knows no Studio drops it too.
  ASSERT_TRUE(ensure_session(*bridge).has_value());
  reset_session(*bridge, false);
  EXPECT_EQ(bridge->current_session(), nullptr);
  EXPECT_EQ(bridge->session_generation(), 2u);
}

TEST(SessionLifecycle, StuckWriteCountsAsDeadOnlyPastTheLimit) {
  FakeStudioFolder fake;
  auto bridge = bridge_for(fake.executable());
  auto session = ensure_session(*bridge);
  ASSERT_TRUE(session.has_value());
  const auto started = std::chrono::steady_clock::now();
  (*session)->write_clock().start(started);
  EXPECT_TRUE(session_is_alive(**session, 30s, started + 30s));
  EXPECT_FALSE(session_is_alive(**session, 30s, started + 30s + 1ns));
  // A clock reading earlier than the start counts as no time elapsed.
  EXPECT_TRUE(session_is_alive(**session, 30s, started - 1h));
  (*session)->write_clock().stop();
  EXPECT_TRUE(session_is_alive(**session, 30s, started + 1h));
}

// StudioMCP stops reading its standard input, with a request's line larger than the pipe takes:
// a message far larger than the pipe, or a 30 KB call after StudioMCP shrank its pipe to one
// page. The caller still answers by its limit, the write in progress counts as stuck, and once
// it has been for longer than the limit the session is dead and the next call replaces it.
TEST(SessionLifecycle, ChildThatStopsReadingIsReplacedAfterTheStuckLimit) {
  BridgeTimings timings = short_timings();
  timings.stuck_write_limit = 300ms;
  FakeStudioFolder fake(Json::parse(R"({"rules": [
      {"tool": "deaf", "steps": [{"reply": {}}, {"stop_reading": true}]},
      {"tool": "shrink", "steps": [{"reply": {}}, {"shrink_stdin": 4096}, {"stop_reading": true}]}]})"));
  auto bridge = bridge_for(fake.executable(), timings);
  struct Case {
    const char* tool;
    std::size_t payload;
  } cases[] = {
      {"deaf", 4 << 20},
#ifdef __linux__
      {"shrink", 30 * 1024},  // elsewhere a pipe's size stays as it was made
#endif
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(call(*bridge, c.tool).has_value()) << c.tool;
    auto old_session = bridge->current_session();
    const auto starts = fake.starts().size();
    const int old_pid = fake.starts().back();

    // The call runs on a thread of its own: should it block in the write, the shutdown below
    // ends the write, and the test fails instead of hanging.
    const auto started = std::chrono::steady_clock::now();
    auto answer = std::async(std::launch::async, [&] {
      return send_request(*old_session, bridge->take_request_id(),
                          tool_call("echo", {{"blob", std::string(c.payload, 'x')}}), 1s);
    });
    const bool answered_in_time = answer.wait_for(10s) == std::future_status::ready;
    EXPECT_TRUE(answered_in_time) << c.tool;
    if (!answered_in_time) shutdown_session(*old_session);
    const auto outcome = answer.get();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << c.tool;
    ASSERT_FALSE(outcome.has_value()) << c.tool;
    EXPECT_EQ(outcome.error(), studio_timed_out()) << c.tool;

    // The write goes on and counts, until it has been stuck for longer than the limit.
    EXPECT_TRUE(old_session->write_clock().since().has_value()) << c.tool;
    EXPECT_TRUE(eventually([&] { return !session_is_alive(*old_session, bridge->timings.stuck_write_limit); }))
        << c.tool;

    auto fresh = ensure_session(*bridge);
    ASSERT_TRUE(fresh.has_value()) << c.tool << ": " << fresh.error();
    EXPECT_NE(*fresh, old_session) << c.tool;
    EXPECT_EQ(fake.starts().size(), starts + 1) << c.tool;
    // Killing the old child made the blocked write fail, which ended the writer.
    EXPECT_TRUE(eventually([&] { return !old_session->write_clock().since().has_value(); })) << c.tool;
    old_session.reset();
    EXPECT_TRUE(was_reaped(old_pid)) << c.tool;
    auto echoed = call(*bridge, "echo", {{"after", c.tool}});
    ASSERT_TRUE(echoed.has_value()) << c.tool << ": " << echoed.error();
  }
}

TEST(SessionLifecycle, SendMessageOnAShutDownSessionFails) {
  FakeStudioFolder fake;
  auto bridge = bridge_for(fake.executable());
  auto session = ensure_session(*bridge);
  ASSERT_TRUE(session.has_value());
  shutdown_session(**session);
  EXPECT_EQ(send_message(**session, tool_call("echo")).error(), studio_exited());
  EXPECT_EQ(send_request(**session, 99, tool_call("echo"), 20s).error(), studio_exited());
  EXPECT_FALSE(session_is_alive(**session, bridge->timings.stuck_write_limit));
  // Still current: the next ensure_session replaces it without touching the generation.
  EXPECT_EQ(bridge->current_session(), *session);
  auto fresh = ensure_session(*bridge);
  ASSERT_TRUE(fresh.has_value());
  EXPECT_NE(*fresh, *session);
  EXPECT_EQ(bridge->session_generation(), 0u);
}

TEST(SessionLifecycle, NoChildZombieOrThreadOutlivesItsSessions) {
  FakeStudioFolder fake(Json::parse(R"({"rules": [
      {"tool": "fork", "steps": [{"grandchild": "grandchild.pid"}, {"reply": {}}]},
      {"tool": "die", "steps": [{"exit": 0}]}]})"));
  // Threads that live as long as the program are running first: a sanitizer's helper thread
  // (started with the first thread) and the one thread that starts children.
  std::thread([] {}).join();
  ASSERT_TRUE(platform::ChildProcess::spawn(fake.executable(), {"--print-arguments"}).has_value());
  const auto threads_before = thread_count();
  const auto children_before = child_pids();
  {
    auto bridge = bridge_for(fake.executable());
    ASSERT_TRUE(call(*bridge, "fork").has_value());
    reset_session(*bridge, true);                              // killed with its group
    EXPECT_EQ(call(*bridge, "die").error(), studio_exited());  // exits by itself
    ASSERT_TRUE(call(*bridge, "fork").has_value());            // restarted
    ASSERT_EQ(fake.starts().size(), 3u);
    EXPECT_EQ(fake.numbers("grandchild.pid").size(), 2u);
  }  // the bridge goes with its last session
  const auto starts = fake.starts();
  ASSERT_EQ(starts.size(), 3u);
  for (int pid : starts) EXPECT_TRUE(was_reaped(pid)) << pid;
  // Grandchildren died with their process group (a zombie waits for its new parent).
  for (int pid : fake.numbers("grandchild.pid")) {
    EXPECT_TRUE(eventually([&] { return !is_running(pid); })) << pid;
  }
  EXPECT_EQ(child_pids(), children_before);
  EXPECT_TRUE(eventually([&] { return thread_count() == threads_before; }))
      << thread_count() << " threads, " << threads_before << " before";
}

// StudioMCP exits while a descendant holds its output open, so its pipes never reach their
// end: its exit itself ends the session. Answers already written still arrive, the requests
// still waiting fail within the grace, and the descendants die, also one that left the
// process group and session with setsid(), and one that closed every pipe of ours as well.
TEST(SessionLifecycle, ChildThatExitsWhileADescendantHoldsItsOutputEndsTheSession) {
  FakeStudioFolder fake(Json::parse(R"({"rules": [
      {"tool": "last-word", "steps": [{"reply": "bye"}, {"grandchild": "held.pid"}, {"exit": 0}]},
      {"tool": "vanish", "steps": [{"grandchild": "held.pid"}, {"exit": 0}]},
      {"tool": "vanish-detached", "steps": [{"detached_grandchild": "detached.pid"}, {"exit": 3}]},
      {"tool": "vanish-escaped", "steps": [{"escaped_grandchild": "escaped.pid"}, {"exit": 3}]}]})"));
  BridgeTimings timings = short_timings();
  timings.exit_grace = 200ms;
  auto bridge = bridge_for(fake.executable(), timings);
  struct Case {
    const char* tool;
    std::optional<Json> answer;  // none: fails with the exit text
    const char* pid_file;
  } cases[] = {
      {"last-word", Json("bye"), "held.pid"},
      {"vanish", std::nullopt, "held.pid"},
      {"vanish-detached", std::nullopt, "detached.pid"},
      {"vanish-escaped", std::nullopt, "escaped.pid"},
  };
  for (const auto& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    auto answer = call(*bridge, c.tool, Json::object(), 20s);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << c.tool;
    if (c.answer) {
      ASSERT_TRUE(answer.has_value()) << c.tool << ": " << answer.error();
      EXPECT_EQ((*answer)["result"], *c.answer);
    } else {
      ASSERT_FALSE(answer.has_value()) << c.tool;
      EXPECT_EQ(answer.error(), studio_exited());
    }
    // The session is dead at once, and the next call starts a new StudioMCP.
    EXPECT_TRUE(
        eventually([&] { return !session_is_alive(*bridge->current_session(), bridge->timings.stuck_write_limit); }));
    const auto descendants = fake.numbers(c.pid_file);
    EXPECT_FALSE(descendants.empty()) << c.tool;
    for (int pid : descendants) EXPECT_TRUE(eventually([&] { return !is_running(pid); })) << c.tool << " " << pid;
  }
  const std::size_t starts = fake.starts().size();
  EXPECT_TRUE(call(*bridge, "echo").has_value());
  EXPECT_EQ(fake.starts().size(), starts + 1);
}
