#pragma once
// The bridge's state: the one StudioBridge of the program and the StudioSession of each
// running StudioMCP child, with the operations that start, use and end sessions. Their state
// is private; these operations are the only way to it.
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
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bridge/bridge_timings.hpp"
#include "bridge/outgoing_queue.hpp"
#include "bridge/session_link.hpp"
#include "bridge/studio_errors.hpp"
#include "common/error.hpp"
#include "common/json.hpp"
#include "common/mutex.hpp"
#include "platform/process.hpp"

namespace corvane::bridge {

class StudioBridge;

// One running StudioMCP child and its JSON-RPC link. Held by std::shared_ptr; the release of
// the last reference ends the link, kills the child (with its process group and whoever holds
// its pipes), waits for it, and joins the session's threads, which end with the child.
class StudioSession {
 public:
  // `in` is our end of the child's standard input, shared by the writer thread and the
  // requests that write their own line (see outgoing_queue.hpp).
  StudioSession(std::filesystem::path program, platform::ChildProcess child, platform::PipeEnd in,
                LineSender outgoing);
  StudioSession(const StudioSession&) = delete;
  StudioSession& operator=(const StudioSession&) = delete;
  ~StudioSession();  // drop_session

  // The executable that was started.
  const std::filesystem::path& program() const { return program_; }

  // The ids of the Studios of the last listing: replaced as a whole by each listing.
  void remember_studio_ids(std::set<std::string> ids) CORVANE_EXCLUDES(studio_ids_lock_);
  bool knows_studio(std::string_view studio_id) const CORVANE_EXCLUDES(studio_ids_lock_);
  bool knows_no_studio() const CORVANE_EXCLUDES(studio_ids_lock_);
  std::set<std::string> studio_ids() const CORVANE_EXCLUDES(studio_ids_lock_);

  // The pieces the session shares with its threads, each behind its own operations.
  PendingTable& pending() const { return *pending_; }
  WriteClock& write_clock() const { return *write_clock_; }
  StderrTail& stderr_tail() const { return *stderr_tail_; }
  SessionChild& child() const { return *child_; }

  // Starts the session's threads: the writer of standard input, the readers of standard
  // output and standard error, and the watch of the child's exit. They belong to the session,
  // which joins them when it goes. A thread that cannot be started fails with the system's text.
  [[nodiscard]] std::expected<void, std::string> start_threads(platform::PipeEnd out, platform::PipeEnd err, LineReceiver lines,
                                                 platform::ExitWatch exit_watch, std::chrono::milliseconds exit_grace);

 private:
  friend void shutdown_session(StudioSession& session);
  friend std::expected<void, Error> send_message(StudioSession& session, const Json& message);

  const std::filesystem::path program_;
  const std::shared_ptr<PendingTable> pending_ = std::make_shared<PendingTable>();
  const std::shared_ptr<WriteClock> write_clock_ = std::make_shared<WriteClock>();
  const std::shared_ptr<StderrTail> stderr_tail_ = std::make_shared<StderrTail>();
  const std::shared_ptr<SessionChild> child_;

  // Written by the one that holds the line queue's pipe (the writer thread, or a request
  // writing its own line); closed by the writer thread at its end.
  const std::shared_ptr<platform::PipeEnd> stdin_;
  LineSender outgoing_;  // closed by shutdown; thread-safe

  mutable Mutex studio_ids_lock_{LockRank::session_part};
  std::set<std::string, std::less<>> studio_ids_ CORVANE_GUARDED_BY(studio_ids_lock_);

  // Started once by start_threads and joined by the destructor only.
  std::vector<std::thread> threads_;
};

class StudioBridge {
 public:
  // Finds the StudioMCP executable to start; always gives a path. Called under the session
  // lock, so it may take the saved-path lock but no session lock.
  using ExecutableLocator = std::function<std::filesystem::path(StudioBridge&)>;

  // `studio_mcp_override` is the STUDIO_MCP value read at start-up (empty counts as absent).
  StudioBridge(std::optional<std::filesystem::path> studio_mcp_override,
               ExecutableLocator locate_executable, BridgeTimings timings = {});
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

// Drops the current session when there is one and `forced` is true or it knows no Studio
// id; the generation then grows by one.
void reset_session(StudioBridge& bridge, bool forced);

// The program of the current session when it is alive and knows no Studio (the only kind
// worth restarting for a changed executable).
std::optional<std::filesystem::path> idle_session_program(StudioBridge& bridge);

// Ends the session's link (failing every waiting request) and kills its process group and
// whoever else holds its pipes. The record stays usable for those still holding it; the
// process is waited for on release.
void shutdown_session(StudioSession& session);

// Whether the session can still carry requests: link up, no write in progress for longer
// than `limit`, process running.
bool session_is_alive(StudioSession& session, std::chrono::milliseconds limit);
bool session_is_alive(StudioSession& session, std::chrono::milliseconds limit,
                      std::chrono::steady_clock::time_point now);

// The standard-error tail, trimmed of white space.
std::string stderr_tail_text(StudioSession& session);

// The live session, or a new one: StudioMCP located, started and taken through the MCP
// handshake, all under the session lock. Errors: not found, start failed.
[[nodiscard]] std::expected<std::shared_ptr<StudioSession>, Error> ensure_session(StudioBridge& bridge);

// Sends `message` (an object; `jsonrpc` and `id` are set here) and waits up to `limit` for
// the answer with that id. Errors: exited, timed out, refused (not an object; an answer too
// deep to read).
[[nodiscard]] std::expected<Json, Error> send_request(StudioSession& session, std::uint64_t id, Json message,
                                        std::chrono::milliseconds limit);

// Queues `message` as one line for the writer thread. On a session whose writer has gone it
// shuts the session down and fails as exited.
[[nodiscard]] std::expected<void, Error> send_message(StudioSession& session, const Json& message);

}  // namespace corvane::bridge
