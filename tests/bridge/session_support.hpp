#pragma once
// Shared by the session tests: a bridge on a fake StudioMCP folder, with short timings, and
// probes of what lives in /proc.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bridge/studio_bridge.hpp"
#include "fake_studio.hpp"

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

// Process state letter from /proc, 0 when the process is gone.
inline char proc_state(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const auto close = line.rfind(')');
  return close + 2 < line.size() ? line[close + 2] : 0;
}

inline bool is_running(int pid) {
  const char state = proc_state(pid);
  return state != 0 && state != 'Z' && state != 'X';
}

inline std::size_t thread_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// Children of this process that /proc still lists (zombies included).
inline std::vector<int> child_pids() {
  std::vector<int> pids;
  const std::string self = std::to_string(::getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string state, parent;
    rest >> state >> parent;
    if (parent == self) pids.push_back(std::stoi(name));
  }
  return pids;
}

// Polls a condition that a real event will make true; fails after a generous time.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

inline Json tool_call(const std::string& name, Json arguments = Json::object()) {
  return {{"method", "tools/call"}, {"params", {{"name", name}, {"arguments", std::move(arguments)}}}};
}

// Starts a session and sends one tool call on it.
inline std::expected<Json, Error> call(StudioBridge& bridge, const std::string& tool,
                                             Json arguments = Json::object(),
                                             std::chrono::milliseconds limit = 20s) {
  auto session = ensure_session(bridge);
  if (!session) return std::unexpected(session.error());
  return send_request(**session, bridge.take_request_id(), tool_call(tool, std::move(arguments)), limit);
}

}  // namespace corvane::bridge::test
