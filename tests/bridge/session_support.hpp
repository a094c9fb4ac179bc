#pragma once
// Shared by the session tests: a bridge on a fake StudioMCP folder, with short timings, and
// probes of the processes and threads that live.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/session/mcp_session.hpp"
#include "fake_studio.hpp"
#include "test_system.hpp"

namespace corvane::bridge::test {

using namespace std::chrono_literals;
using corvane::testing::FakeStudioFolder;

inline BridgeTimings short_timings() {
  BridgeTimings timings;
  timings.handshake_request_limit = 20s;  // never reached unless a test wants it
  timings.stuck_write_limit = 20s;
  return timings;
}

// The bridge starts whatever its override names, as it will with STUDIO_MCP set.
inline std::shared_ptr<StudioBridge> bridge_for(const std::filesystem::path& program,
                                                BridgeTimings timings = short_timings()) {
  return std::make_shared<StudioBridge>(
      program, [](StudioBridge& bridge) { return *bridge.studio_mcp_override; }, timings);
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t feed; (feed = text.find('\n', start)) != std::string::npos; start = feed + 1) {
    lines.push_back(text.substr(start, feed - start));
  }
  return lines;
}

using corvane::testing::child_pids;
using corvane::testing::is_running;
using corvane::testing::proc_state;
using corvane::testing::thread_count;
using corvane::testing::was_reaped;

using corvane::testing::eventually;

inline Json tool_call(const std::string& name, Json arguments = Json::object()) {
  return {{"method", "tools/call"}, {"params", {{"name", name}, {"arguments", std::move(arguments)}}}};
}

// Starts a session and sends one tool call on it.
inline std::expected<Json, Error> call(StudioBridge& bridge, const std::string& tool, Json arguments = Json::object(),
                                       std::chrono::milliseconds limit = 20s) {
  auto session = ensure_session(bridge);
  if (!session) return std::unexpected(session.error());
  return send_request(**session, bridge.take_request_id(), tool_call(tool, std::move(arguments)), limit);
}

}  // namespace corvane::bridge::test
