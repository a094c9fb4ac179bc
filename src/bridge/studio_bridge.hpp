#pragma once
// The bridge's state: the one StudioBridge of the program, which holds the current session
// (session/studio_session.hpp) and what discovery reads (the override, the saved path file).
// Its state is private; its own operations, and those that start and end sessions
// (session/mcp_session.hpp), are the only way to it.
//
// Locks: only the session lock is held for long, through a session's start (discovery, the
// child's start and the handshake), so that one session starts at a time. The saved-path lock
// and a session's own locks share one rank: let one go before taking another.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "bridge/bridge_timings.hpp"
#include "common/error.hpp"
#include "common/mutex.hpp"

namespace corvane::bridge {

class StudioSession;  // session/studio_session.hpp

class StudioBridge {
 public:
  // Finds the StudioMCP executable to start; always gives a path. Called under the session
  // lock, so it may take the saved-path lock but no session lock.
  using ExecutableLocator = std::function<std::filesystem::path(StudioBridge&)>;

  // `studio_mcp_override` is the STUDIO_MCP value read at start-up (empty counts as absent).
  StudioBridge(std::optional<std::filesystem::path> studio_mcp_override, ExecutableLocator locate_executable,
               BridgeTimings timings = {});
  StudioBridge(const StudioBridge&) = delete;
  StudioBridge& operator=(const StudioBridge&) = delete;

  const std::optional<std::filesystem::path> studio_mcp_override;
  const BridgeTimings timings;

  // A new request id: ids start at 1 and are never reused in the process.
  std::uint64_t take_request_id() { return next_request_id_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // The last id handed out (0 before the first).
  std::uint64_t last_request_id() const { return next_request_id_.load(std::memory_order_relaxed); }

  // How many sessions reset_session has dropped.
  std::uint64_t session_generation() const { return session_generation_.load(); }

  // The current session, live or not, without starting one.
  std::shared_ptr<StudioSession> current_session() const CORVANE_EXCLUDES(session_lock_);

  // The location of the saved StudioMCP path file, under its own lock.
  void set_saved_path_file(std::filesystem::path file) CORVANE_EXCLUDES(saved_path_lock_);
  std::optional<std::filesystem::path> saved_path_file() const CORVANE_EXCLUDES(saved_path_lock_);

  // Runs the locator given at construction.
  std::filesystem::path locate_executable() { return locate_(*this); }

 private:
  friend std::expected<std::shared_ptr<StudioSession>, Error> ensure_session(StudioBridge& bridge);
  friend void reset_session(StudioBridge& bridge, bool forced);
  friend std::optional<std::filesystem::path> idle_session_program(StudioBridge& bridge);

  const ExecutableLocator locate_;
  std::atomic<std::uint64_t> next_request_id_{0};
  std::atomic<std::uint64_t> session_generation_{0};

  // Outermost lock; held by ensure_session through discovery, start and handshake, which is
  // what serialises the start of sessions.
  mutable Mutex session_lock_{LockRank::bridge_sessions};
  std::shared_ptr<StudioSession> current_ CORVANE_GUARDED_BY(session_lock_);

  mutable Mutex saved_path_lock_{LockRank::session_part};
  std::optional<std::filesystem::path> saved_path_file_ CORVANE_GUARDED_BY(saved_path_lock_);
};

}  // namespace corvane::bridge
