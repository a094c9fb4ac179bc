#pragma once
// The bridge's state: the one StudioBridge of the program and the StudioSession of each
// running StudioMCP child, with the operations that start, use and end sessions.
//
// Lock order: StudioBridge::session_lock is the outermost lock. Under it, one at a time and
// never two together: the saved-path lock and each of a session's locks (studio_ids, pending,
// outgoing, child, write_started, stderr_tail). Outside it each of these is taken alone, and
// no code takes session_lock while holding another lock. The answer channel's and the line
// queue's own locks are leaves below all of these.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bridge/answer_channel.hpp"
#include "bridge/bridge_timings.hpp"
#include "bridge/outgoing_queue.hpp"
#include "common/json.hpp"
#include "platform/process.hpp"

namespace corvane::bridge {

inline constexpr std::string_view studio_exited_text =
    "StudioMCP exited before answering; the next call restarts it";
inline constexpr std::string_view studio_timeout_text = "studio_timeout";

// A path as text for messages: lossy UTF-8 of its bytes.
std::string path_as_text(const std::filesystem::path& path);

// Pieces of a session that its pipe threads share. The threads never hold the session
// itself, so releasing a session never waits for them.
struct WriteClock {
  std::mutex lock;
  std::optional<std::chrono::steady_clock::time_point> started;  // write in progress since
};

struct StderrTail {
  std::mutex lock;
  std::string text;  // valid UTF-8, at most stderr_tail_limit bytes
};

struct PendingTable {
  std::mutex lock;
  // Absent once the link to the child is down; never made present again.
  std::optional<std::unordered_map<std::uint64_t, AnswerSender>> entries{std::in_place};
};

// The child process itself, shared with the thread that watches for its end.
struct GuardedChild {
  explicit GuardedChild(platform::ChildProcess child) : process(std::move(child)) {}
  std::mutex lock;
  platform::ChildProcess process;  // guarded by lock
};

// One running StudioMCP child and its JSON-RPC link. Held by std::shared_ptr; the release
// of the last reference kills the child (with its process group) and waits for it.
class StudioSession {
 public:
  StudioSession(std::filesystem::path program, platform::ChildProcess child, LineSender outgoing);
  StudioSession(const StudioSession&) = delete;
  StudioSession& operator=(const StudioSession&) = delete;
  ~StudioSession();  // drop_session

  const std::filesystem::path program;  // the executable that was started

  const std::shared_ptr<WriteClock> write_started = std::make_shared<WriteClock>();
  const std::shared_ptr<StderrTail> stderr_tail = std::make_shared<StderrTail>();
  const std::shared_ptr<PendingTable> pending = std::make_shared<PendingTable>();

  const std::shared_ptr<GuardedChild> child;

  std::mutex outgoing_lock;
  std::optional<LineSender> outgoing;  // guarded by outgoing_lock; absent after shutdown

  std::mutex studio_ids_lock;
  std::set<std::string> studio_ids;  // guarded by studio_ids_lock: ids of the last listing
};

class StudioBridge {
 public:
  // Finds the StudioMCP executable to start; always gives a path. Called under
  // session_lock, so it may take the saved-path lock but no session lock.
  using ExecutableLocator = std::function<std::filesystem::path(StudioBridge&)>;

  // `studio_mcp_override` is the STUDIO_MCP value read at start-up (empty counts as absent).
  StudioBridge(std::optional<std::filesystem::path> studio_mcp_override,
               ExecutableLocator locate_executable, BridgeTimings timings = {});
  StudioBridge(const StudioBridge&) = delete;
  StudioBridge& operator=(const StudioBridge&) = delete;

  const std::optional<std::filesystem::path> studio_mcp_override;
  const BridgeTimings timings;
  const std::chrono::milliseconds studio_wait_limit = timings.studio_wait_limit;
  const std::chrono::milliseconds stuck_write_limit = timings.stuck_write_limit;

  // The last request id handed out; ids start at 1 and are never reused in the process.
  std::atomic<std::uint64_t> next_request_id{0};
  // Sessions dropped by reset_session.
  std::atomic<std::uint64_t> session_generation{0};

  // Adds one to next_request_id and returns the new value.
  std::uint64_t take_request_id() { return next_request_id.fetch_add(1) + 1; }

  // The location of the saved StudioMCP path file, under its own lock.
  void set_saved_path_file(std::filesystem::path file);
  std::optional<std::filesystem::path> saved_path_file() const;

  // Runs the locator given at construction.
  std::filesystem::path locate_executable() { return locate_(*this); }

  // Outermost lock; held by ensure_session through discovery, start and handshake.
  std::mutex session_lock;
  std::shared_ptr<StudioSession> current_session;  // guarded by session_lock

 private:
  ExecutableLocator locate_;
  mutable std::mutex saved_path_lock_;
  std::optional<std::filesystem::path> saved_path_file_;  // guarded by saved_path_lock_
};

// Drops the current session when there is one and `forced` is true or it knows no Studio
// id; the generation then grows by one.
void reset_session(StudioBridge& bridge, bool forced);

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
// handshake, all under session_lock. The error is the user-facing text.
std::expected<std::shared_ptr<StudioSession>, std::string> ensure_session(StudioBridge& bridge);

// Sends `message` (an object; `jsonrpc` and `id` are set here) and waits up to `limit` for
// the answer with that id. Errors: studio_exited_text, studio_timeout_text.
std::expected<Json, std::string> send_request(StudioSession& session, std::uint64_t id,
                                              Json message, std::chrono::milliseconds limit);

// Queues `message` as one line for the writer thread. On a session whose writer has gone it
// shuts the session down and fails with studio_exited_text.
std::expected<void, std::string> send_message(StudioSession& session, const Json& message);

}  // namespace corvane::bridge
