#include "bridge/session/studio_session.hpp"

#include <system_error>

#include "bridge/session/pipe_threads.hpp"
#include "common/text.hpp"

namespace corvane::bridge {

StudioSession::StudioSession(std::filesystem::path program_path, platform::ChildProcess child_process,
                             platform::PipeEnd in, LineSender outgoing_sender)
    : program_(std::move(program_path)),
      child_(std::make_shared<SessionChild>(std::move(child_process))),
      stdin_(std::make_shared<platform::PipeEnd>(std::move(in))),
      outgoing_(std::move(outgoing_sender)) {}

StudioSession::~StudioSession() {
  // Every thread ends once the link is down and the child with whatever holds its pipes is
  // gone: the writer sees its queue closed (or its pipe broken), the readers the end of their
  // pipes, the exit watch the child's end.
  pending_->close();
  outgoing_.close();
  child_->end_and_reap();
  for (std::thread& thread : threads_) thread.join();
}

std::expected<void, std::string> StudioSession::start_threads(platform::PipeEnd out, platform::PipeEnd err,
                                                              LineReceiver lines, platform::ExitWatch exit_watch,
                                                              std::chrono::milliseconds exit_grace) {
  try {
    threads_.reserve(4);
    if (exit_watch.is_valid()) {
      child_->watch_started();  // before the watch runs, so that what it sees stays
      try {
        threads_.emplace_back(child_exit_loop, std::move(exit_watch), child_, pending_, exit_grace);
      } catch (const std::system_error&) {
        child_->watch_failed();
        throw;
      }
    }
    threads_.emplace_back(stderr_tail_loop, std::move(err), stderr_tail_);
    threads_.emplace_back(stdin_writer_loop, stdin_, std::move(lines), write_clock_, pending_);
    threads_.emplace_back(stdout_reader_loop, std::move(out), pending_);
  } catch (const std::system_error& error) {
    return std::unexpected(std::string("could not start a thread: ") + error.what());
  }
  return {};
}

void StudioSession::remember_studio_ids(std::set<std::string> ids) {
  std::set<std::string, std::less<>> kept;
  kept.merge(ids);  // the strings move over; a set's own elements cannot be moved from
  MutexLock guard(studio_ids_lock_);
  studio_ids_.swap(kept);
}

bool StudioSession::knows_studio(std::string_view studio_id) const {
  MutexLock guard(studio_ids_lock_);
  return studio_ids_.contains(studio_id);
}

std::set<std::string> StudioSession::studio_ids() const {
  MutexLock guard(studio_ids_lock_);
  return {studio_ids_.begin(), studio_ids_.end()};
}

bool StudioSession::knows_no_studio() const {
  MutexLock guard(studio_ids_lock_);
  return studio_ids_.empty();
}

void shutdown_session(StudioSession& session) {
  session.pending_->close();  // every waiter fails as exited

  session.outgoing_.close();  // the writer drains what was queued, then closes standard input

  session.child_->end();
}

bool session_is_alive(StudioSession& session, std::chrono::milliseconds limit) {
  return session_is_alive(session, limit, std::chrono::steady_clock::now());
}

bool session_is_alive(StudioSession& session, std::chrono::milliseconds limit,
                      std::chrono::steady_clock::time_point now) {
  if (!session.pending().is_open()) return false;
  if (const auto started = session.write_clock().since()) {
    const auto elapsed = now > *started ? now - *started : std::chrono::steady_clock::duration{};
    if (elapsed > limit) return false;
  }
  return session.child().is_running();
}

std::string stderr_tail_text(StudioSession& session) { return std::string(trim(session.stderr_tail().text())); }

void release_session(std::shared_ptr<StudioSession>& slot) {
  std::shared_ptr<StudioSession> taken = std::move(slot);
  slot.reset();
  if (!taken) return;
  shutdown_session(*taken);
  taken.reset();  // kills and waits when it was the last reference
}

}  // namespace corvane::bridge
