#include "shell/updater/plugin_commands.hpp"

#include <chrono>
#include <future>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/mutex.hpp"
#include "support.hpp"

namespace corvane::updater {
namespace {

using ::testing::HasSubstr;
using namespace corvane::updater::testing;

// One command's answer, awaited on the test thread.
struct Pending {
  std::future<host::Reply> future;

  host::Reply get() {
    if (future.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
      throw std::runtime_error("the command never answered");
    }
    return future.get();
  }
};

std::pair<host::Invocation, Pending> invocation(const std::string& command, Json arguments) {
  auto promise = std::make_shared<std::promise<host::Reply>>();
  Pending pending{promise->get_future()};
  host::Invocation inv{"plugin:updater|" + command, std::move(arguments),
                       host::Responder([promise](host::Reply reply) { promise->set_value(std::move(reply)); })};
  return {std::move(inv), std::move(pending)};
}

class UpdaterCommandsTest : public PublishedRelease {
 protected:
  UpdaterCommandsTest() : PublishedRelease(patterned_bytes(30'000, 6), patterned_bytes(200'000, 7), std::nullopt) {}

  std::unique_ptr<UpdaterCommands> make_commands() {
    return std::make_unique<UpdaterCommands>(settings(), [this](std::string event, Json payload) {
      const MutexLock lock(events_lock_);
      events_.emplace_back(std::move(event), std::move(payload));
    });
  }

  host::Reply call(UpdaterCommands& commands, const std::string& command, Json arguments = Json::object()) {
    auto [inv, pending] = invocation(command, std::move(arguments));
    if (command == "check") {
      commands.check(std::move(inv));
    } else if (command == "download") {
      commands.download(std::move(inv));
    } else if (command == "install") {
      commands.install(std::move(inv));
    } else if (command == "download_and_install") {
      commands.download_and_install(std::move(inv));
    }
    return pending.get();
  }

  std::vector<std::pair<std::string, Json>> events() {
    const MutexLock lock(events_lock_);
    return events_;
  }

  Mutex events_lock_{LockRank::innermost};
  std::vector<std::pair<std::string, Json>> events_ CORVANE_GUARDED_BY(events_lock_);
};

TEST_F(UpdaterCommandsTest, CheckThenDownloadAndInstallReportsProgressOnTheChannel) {
  auto commands = make_commands();
  const auto offered = call(*commands, "check");
  ASSERT_TRUE(offered.has_value()) << offered.error();
  EXPECT_EQ(offered->at("version"), "0.1.27");
  EXPECT_EQ(offered->at("currentVersion"), "0.1.26");
  EXPECT_EQ(offered->at("body"), "Fixes");
  EXPECT_TRUE(offered->at("date").is_null());

  const auto done = call(*commands, "download_and_install", {{"onEvent", 7}, {"rid", offered->at("rid")}});
  ASSERT_TRUE(done.has_value()) << done.error();
  EXPECT_TRUE(done->is_null());
  EXPECT_EQ(read_bytes(program_), release_);

  const auto seen = events();
  ASSERT_GE(seen.size(), 3u);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const auto& [name, payload] = seen[i];
    EXPECT_EQ(name, kDownloadProgressEvent);
    EXPECT_EQ(payload.at("channel"), 7);
    const std::string kind = payload.at("event");
    if (i == 0) {
      EXPECT_EQ(kind, "Started");
      EXPECT_EQ(payload.at("data").at("contentLength"), release_.size());
    } else if (i + 1 == seen.size()) {
      EXPECT_EQ(kind, "Finished");
    } else {
      EXPECT_EQ(kind, "Progress");
      total += payload.at("data").at("chunkLength").get<std::uint64_t>();
    }
  }
  EXPECT_EQ(total, release_.size());
}

TEST_F(UpdaterCommandsTest, DownloadThenInstallAsTwoSteps) {
  auto commands = make_commands();
  EXPECT_THAT(call(*commands, "install").error(), HasSubstr("No verified update has been downloaded"));
  EXPECT_THAT(call(*commands, "download").error(), HasSubstr("check for updates first"));

  const auto first = call(*commands, "check");
  const auto second = call(*commands, "check");
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_THAT(call(*commands, "download", {{"rid", first->at("rid")}}).error(), HasSubstr("no longer offered"));

  ASSERT_TRUE(call(*commands, "download", {{"rid", second->at("rid")}}).has_value());
  EXPECT_EQ(read_bytes(program_), installed_) << "a download alone installs nothing";
  const auto installed = call(*commands, "install", {{"rid", second->at("rid")}});
  ASSERT_TRUE(installed.has_value()) << installed.error();
  EXPECT_EQ(read_bytes(program_), release_);
}

TEST_F(UpdaterCommandsTest, NoOfferAndBadArgumentsAreRefused) {
  publish("0.1.26", server_.url("/corvane-0.1.27"), "c2ln");
  auto commands = make_commands();
  const auto none = call(*commands, "check");
  ASSERT_TRUE(none.has_value()) << none.error();
  EXPECT_TRUE(none->is_null());
  EXPECT_THAT(call(*commands, "download_and_install").error(), HasSubstr("No update is available"));
  EXPECT_THAT(call(*commands, "download", {{"rid", "1"}}).error(),
              HasSubstr("invalid args `rid` for command `download`"));
  EXPECT_THAT(call(*commands, "install", Json::array()).error(), HasSubstr("expected an object"));
}

TEST_F(UpdaterCommandsTest, ARefusedUpdateRejectsAndKeepsTheProgram) {
  Bytes flipped = release_;
  flipped.back() ^= 0x01;
  write_bytes(server_.root() / "flipped", flipped);
  publish("0.1.27", server_.url("/flipped"), sign(key_, server_.root() / "corvane-0.1.27"));
  auto commands = make_commands();
  ASSERT_TRUE(call(*commands, "check").has_value());
  const auto done = call(*commands, "download_and_install");
  ASSERT_FALSE(done.has_value());
  EXPECT_THAT(done.error(), HasSubstr("signature does not match"));
  EXPECT_EQ(read_bytes(program_), installed_);
}

TEST_F(UpdaterCommandsTest, ClosingEndsAHangingDownloadWithARejection) {
  publish("0.1.27", server_.url("/hang"), sign(key_, server_.root() / "corvane-0.1.27"));
  auto commands = make_commands();
  ASSERT_TRUE(call(*commands, "check").has_value());
  auto [inv, pending] = invocation("download_and_install", Json::object());
  commands->download_and_install(std::move(inv));
  commands.reset();  // returns only once the worker has stopped
  const auto done = pending.get();
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(read_bytes(program_), installed_);
}

}  // namespace
}  // namespace corvane::updater
