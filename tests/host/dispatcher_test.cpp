// The dispatcher with its runtime: where commands run, what failures of a step answer, and
// that long relays do not starve a listing.
#include <gtest/gtest.h>

#include <latch>
#include <stdexcept>
#include <thread>

#include "common/app_identity.hpp"
#include "host_test_support.hpp"

namespace corvane::host {
namespace {

using testing::Gate;
using testing::run;
using testing::start;

TEST(Dispatcher, TwentyLongRelaysDoNotStarveAListing) {
  constexpr int kRelays = 20;
  Gate studio_answers;
  std::latch relays_waiting(kRelays);
  CommandContext context;
  context.studio.rpc = [&](const Json& request, std::optional<std::uint64_t>) {
    relays_waiting.count_down();
    studio_answers.wait();  // StudioMCP takes its time
    return std::expected<Json, Error>(Json{{"id", request["id"]}, {"result", "done"}});
  };
  context.studio.list = [](bool) { return std::expected<Json, Error>(Json{{"studios", Json::array()}}); };
  Runtime runtime;
  Dispatcher dispatcher(runtime, std::move(context));

  std::vector<testing::PendingCall> relays;
  for (int i = 0; i < kRelays; ++i)
    relays.push_back(*start(dispatcher, "studio_rpc", to_json_text({{"request", {{"id", i}}}, {"timeoutSecs", 1800}})));
  relays_waiting.wait();
  // Two listings issued together both answer while every relay still waits.
  auto first = start(dispatcher, "studio_list");
  auto second = start(dispatcher, "studio_list", R"({"reset":true})");
  EXPECT_EQ(*first->get(), (Json{{"studios", Json::array()}}));
  EXPECT_TRUE(second->get());
  for (const auto& relay : relays) EXPECT_FALSE(relay.answered());

  studio_answers.open();
  for (int i = 0; i < kRelays; ++i)
    EXPECT_EQ(*relays[static_cast<std::size_t>(i)].get(), (Json{{"id", i}, {"result", "done"}}));
}

TEST(Dispatcher, StorageAnswersInlineAndStudioCommandsNeverOnTheCallingThread) {
  testing::TempDir data;
  Mutex lock{LockRank::innermost};
  std::vector<std::thread::id> step_threads;  // guarded by lock
  auto note = [&] {
    const MutexLock guard(lock);
    step_threads.push_back(std::this_thread::get_id());
  };
  CommandContext context;
  context.app.folder = data.path() / app_identifier;
  context.studio.list = [&](bool) {
    note();
    return std::expected<Json, Error>(Json::object());
  };
  context.studio.rpc = [&](const Json&, std::optional<std::uint64_t>) {
    note();
    return std::expected<Json, Error>(Json::object());
  };
  context.device_hw_id = [&] {
    note();
    return std::optional<std::string>("f00d");
  };
  Runtime runtime;
  Dispatcher dispatcher(runtime, std::move(context));

  for (const auto& [command, arguments] : std::vector<std::pair<std::string, std::string>>{
           {"device_id", R"({"fresh":"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"})"},
           {"cloud_session_save", R"({"token":"abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_9"})"},
           {"cloud_session_load", "{}"},
           {"cloud_session_clear", "{}"}}) {
    auto call = start(dispatcher, command, arguments);
    ASSERT_TRUE(call);
    EXPECT_TRUE(call->answered()) << command << " answers before dispatch returns";
    EXPECT_TRUE(call->get()) << command;
  }
  EXPECT_EQ(*run(dispatcher, "device_hw_id"), "f00d");
  EXPECT_TRUE(run(dispatcher, "studio_list"));
  EXPECT_TRUE(run(dispatcher, "studio_rpc", R"({"request":{}})"));
  ASSERT_EQ(step_threads.size(), 3u);
  for (const auto id : step_threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST(Dispatcher, AStepThatThrowsRejectsWithTheTaskTextButTheHardwareIdAnswersNull) {
  testing::TempDir data;
  CommandContext context;
  context.app.folder = data.path();
  const auto boom = [](auto&&...) -> std::expected<Json, Error> { throw std::runtime_error("boom"); };
  context.studio.list = boom;
  context.studio.rpc = boom;
  context.studio.configure = boom;
  context.studio.clear = [](const std::filesystem::path&) -> std::expected<void, Error> {
    throw std::runtime_error("boom");
  };
  context.device_hw_id = []() -> std::optional<std::string> { throw std::runtime_error("no registry"); };
  Runtime runtime;
  Dispatcher dispatcher(runtime, std::move(context));

  for (const auto& [command, arguments] :
       std::vector<std::pair<std::string, std::string>>{{"studio_list", "{}"},
                                                        {"studio_rpc", R"({"request":null})"},
                                                        {"studio_mcp_configure", R"({"input":"x"})"},
                                                        {"studio_mcp_clear", "{}"}}) {
    const auto reply = run(dispatcher, command, arguments);
    ASSERT_FALSE(reply) << command;
    EXPECT_TRUE(reply.error().starts_with("task ")) << reply.error();
    EXPECT_TRUE(reply.error().ends_with(" panicked with message \"boom\"")) << reply.error();
  }
  EXPECT_EQ(*run(dispatcher, "device_hw_id"), Json(nullptr));
}

TEST(Dispatcher, StepErrorsAndResultsPassThrough) {
  testing::TempDir data;
  CommandContext context;
  context.app.folder = data.path();
  context.studio.rpc = [](const Json&, std::optional<std::uint64_t>) {
    return std::expected<Json, Error>(std::unexpected(Error{ErrorKind::timed_out, "studio_timeout"}));
  };
  context.studio.clear = [](const std::filesystem::path&) { return std::expected<void, Error>(); };
  context.studio.list = [](bool) {
    return std::expected<Json, Error>(std::unexpected(Error{ErrorKind::not_found, "No Studio is open"}));
  };
  context.device_hw_id = [] { return std::optional<std::string>(); };
  Runtime runtime;
  Dispatcher dispatcher(runtime, std::move(context));
  EXPECT_EQ(run(dispatcher, "studio_rpc", R"({"request":{}})").error(), "studio_timeout");
  EXPECT_EQ(run(dispatcher, "studio_list").error(), "No Studio is open");
  EXPECT_EQ(*run(dispatcher, "studio_mcp_clear"), Json(nullptr));
  EXPECT_EQ(*run(dispatcher, "device_hw_id"), Json(nullptr));
}

TEST(Responder, ADroppedResponderRejectsOnce) {
  std::vector<Reply> replies;
  {
    Responder responder([&](Reply reply) { replies.push_back(std::move(reply)); });
    Responder moved = std::move(responder);
  }
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_FALSE(replies[0]);
  Responder answered([&](Reply reply) { replies.push_back(std::move(reply)); });
  answered.resolve(1);
  answered.reject("late");
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(*replies[1], 1);
}

}  // namespace
}  // namespace corvane::host
