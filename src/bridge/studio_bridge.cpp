#include "bridge/studio_bridge.hpp"

#include <stdexcept>

#include "common/text.hpp"

namespace corvane::bridge {

std::string path_as_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

StudioSession::StudioSession(std::filesystem::path program_path, platform::ChildProcess child_process,
                             LineSender outgoing_sender)
    : program(std::move(program_path)),
      child(std::make_shared<GuardedChild>(std::move(child_process))),
      outgoing(std::move(outgoing_sender)) {}

StudioSession::~StudioSession() {
  platform::ChildPipes pipes;
  {
    std::lock_guard guard(child->lock);
    pipes = child->process.pipes();
    (void)child->process.kill();
    (void)child->process.wait();
  }
  platform::end_pipe_holders(pipes);
  // The remaining members close with the record: the queue's sending end (if still here),
  // and our references to the pieces the threads share.
}

StudioBridge::StudioBridge(std::optional<std::filesystem::path> override_path,
                           ExecutableLocator locate_executable, BridgeTimings bridge_timings)
    : studio_mcp_override(override_path && !override_path->empty() ? std::move(override_path)
                                                                   : std::nullopt),
      timings(bridge_timings),
      locate_(std::move(locate_executable)) {
  if (!locate_) throw std::invalid_argument("StudioBridge needs an executable locator");
}

void StudioBridge::set_saved_path_file(std::filesystem::path file) {
  std::lock_guard guard(saved_path_lock_);
  saved_path_file_ = std::move(file);
}

std::optional<std::filesystem::path> StudioBridge::saved_path_file() const {
  std::lock_guard guard(saved_path_lock_);
  return saved_path_file_;
}

void reset_session(StudioBridge& bridge, bool forced) {
  std::lock_guard guard(bridge.session_lock);
  if (!bridge.current_session) return;
  if (!forced) {
    std::lock_guard ids(bridge.current_session->studio_ids_lock);
    if (!bridge.current_session->studio_ids.empty()) return;
  }
  std::shared_ptr<StudioSession> taken = std::move(bridge.current_session);
  bridge.current_session.reset();
  bridge.session_generation.fetch_add(1);
  shutdown_session(*taken);
  taken.reset();  // the last reference kills and waits here, still under the lock
}

void shutdown_session(StudioSession& session) {
  std::optional<std::unordered_map<std::uint64_t, AnswerSender>> entries;
  {
    std::lock_guard guard(session.pending->lock);
    entries = std::move(session.pending->entries);
    session.pending->entries.reset();
  }
  entries.reset();  // closes every answer channel: waiters fail with the exited text

  std::optional<LineSender> sender;
  {
    std::lock_guard guard(session.outgoing_lock);
    if (session.outgoing) sender.emplace(std::move(*session.outgoing));
    session.outgoing.reset();
  }
  sender.reset();  // the writer drains what was queued, then closes standard input

  platform::ChildPipes pipes;
  {
    std::lock_guard guard(session.child->lock);
    pipes = session.child->process.pipes();
    (void)session.child->process.kill();
  }
  platform::end_pipe_holders(pipes);  // a descendant outside the group that holds the pipes
}

bool session_is_alive(StudioSession& session, std::chrono::milliseconds limit) {
  return session_is_alive(session, limit, std::chrono::steady_clock::now());
}

bool session_is_alive(StudioSession& session, std::chrono::milliseconds limit,
                      std::chrono::steady_clock::time_point now) {
  bool link_down = false;
  {
    std::lock_guard guard(session.pending->lock);
    link_down = !session.pending->entries.has_value();
  }
  bool stuck = false;
  {
    std::lock_guard guard(session.write_started->lock);
    if (const auto started = session.write_started->started) {
      const auto elapsed = now > *started ? now - *started : std::chrono::steady_clock::duration{};
      stuck = elapsed > limit;
    }
  }
  if (link_down || stuck) return false;
  std::lock_guard guard(session.child->lock);
  const auto state = session.child->process.try_wait();
  return state.has_value() && !state->has_value();
}

std::string stderr_tail_text(StudioSession& session) {
  std::lock_guard guard(session.stderr_tail->lock);
  return std::string(trim(session.stderr_tail->text));
}

}  // namespace corvane::bridge
