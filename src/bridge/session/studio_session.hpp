#pragma once
// A running StudioMCP child and the link to it: the session's state and the operations on it
// alone. Sessions are started, used and ended through session/mcp_session.hpp.
#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bridge/session/outgoing_queue.hpp"
#include "bridge/session/session_link.hpp"
#include "common/error.hpp"
#include "common/json.hpp"
#include "common/mutex.hpp"
#include "platform/process.hpp"

namespace corvane::bridge {

// One running StudioMCP child and its JSON-RPC link. Held by std::shared_ptr; the release of
// the last reference ends the link, kills the child (with its process group and whoever holds
// its pipes), waits for it, and joins the session's threads, which end with the child.
class StudioSession {
 public:
  // `in` is our end of the child's standard input, shared by the writer thread and the
  // requests that write their own line (see outgoing_queue.hpp).
  StudioSession(std::filesystem::path program, platform::ChildProcess child, platform::PipeEnd in, LineSender outgoing);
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
  [[nodiscard]] std::expected<void, std::string> start_threads(platform::PipeEnd out, platform::PipeEnd err,
                                                               LineReceiver lines, platform::ExitWatch exit_watch,
                                                               std::chrono::milliseconds exit_grace);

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

// Empties `slot` and ends the session it held: shut down at once, killed and waited for here
// when `slot` held the last reference. Nothing when `slot` is empty.
void release_session(std::shared_ptr<StudioSession>& slot);

}  // namespace corvane::bridge
