#include "shell/updater_plugin.hpp"

#include <chrono>
#include <future>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/app_identity.hpp"
#include "common/mutex.hpp"
#include "shell/updater/minisign.hpp"
#include "shell/updater/plugin_commands.hpp"
#include "support.hpp"

namespace corvane::shell {
namespace {

using namespace corvane::updater::testing;
namespace fs = std::filesystem;

// The page's side of one call through the plugin host.
host::Reply run(const PluginHost& plugins, const std::string& command, Json arguments, bool local_page = true) {
  auto promise = std::make_shared<std::promise<host::Reply>>();
  auto future = promise->get_future();
  plugins.run(host::Invocation{command, std::move(arguments),
                               host::Responder([promise](host::Reply r) { promise->set_value(std::move(r)); })},
              "main", local_page);
  if (future.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
    throw std::runtime_error("no answer");
  }
  return future.get();
}

TEST(UpdaterPlugin, SettingsComeFromTheConfiguration) {
  const AppConfig& config = app_config();
  const auto settings = updater_settings(config, "/opt/corvane/corvane");
  ASSERT_FALSE(config.updater_endpoints.empty());
  EXPECT_EQ(settings.endpoint, std::string(config.cloud_origin) + "/desktop/latest.json");
  EXPECT_EQ(settings.pubkey, config.updater_pubkey);
  EXPECT_EQ(settings.current_version, app_version);
  EXPECT_EQ(settings.program, "/opt/corvane/corvane");
  const auto key = updater::parse_public_key(settings.pubkey);
  EXPECT_TRUE(key.has_value()) << key.error();
}

TEST(UpdaterPlugin, ThePageUpdatesThroughTheGrantedCommands) {
  TempDir dir;
  ReleaseServer server(dir.path());
  const KeyPair key = make_key_pair(dir.path(), "release");
  const fs::path program = dir.path() / "corvane";
  const Bytes installed = patterned_bytes(10'000, 8);
  const Bytes release = patterned_bytes(120'000, 9);
  write_bytes(program, installed);
  write_bytes(server.root() / "corvane-0.1.27", release);
  const std::string manifest = R"({"version":"0.1.27","platforms":{")" + std::string(updater::current_platform()) +
                               R"(":{"url":")" + server.url("/corvane-0.1.27") + R"(","signature":")" +
                               sign(key, server.root() / "corvane-0.1.27") + R"("}}})";
  fs::create_directories(server.root() / "desktop");
  write_bytes(server.root() / "desktop" / "latest.json", Bytes(manifest.begin(), manifest.end()));

  Mutex events_lock{LockRank::innermost};
  std::vector<std::string> events;  // guarded by events_lock
  PluginHost plugins(grant_table(), [&](std::string event, Json payload) {
    const MutexLock lock(events_lock);
    events.push_back(std::move(event) + " " + payload.at("event").get<std::string>());
  });
  auto settings = updater_settings(app_config(), program);
  settings.endpoint = server.url("/desktop/latest.json");
  settings.pubkey = key.pubkey;
  settings.ca_file = server.certificate();
  install_updater_plugin(plugins, settings);

  // A page the program does not serve itself gets nothing.
  EXPECT_FALSE(run(plugins, "plugin:updater|check", Json::object(), false).has_value());

  const auto offered = run(plugins, "plugin:updater|check", Json::object());
  ASSERT_TRUE(offered.has_value()) << offered.error();
  EXPECT_EQ(offered->at("version"), "0.1.27");
  const auto done = run(plugins, "plugin:updater|download_and_install", {{"onEvent", "c1"}});
  ASSERT_TRUE(done.has_value()) << done.error();
  EXPECT_EQ(read_bytes(program), release);

  const MutexLock lock(events_lock);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), std::string(updater::kDownloadProgressEvent) + " Started");
  EXPECT_EQ(events.back(), std::string(updater::kDownloadProgressEvent) + " Finished");
}

}  // namespace
}  // namespace corvane::shell
