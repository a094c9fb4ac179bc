#include "bridge/session/mcp_session.hpp"

#include <system_error>

#include "bridge/discovery/launch_command.hpp"
#include "bridge/session/mcp_messages.hpp"
#include "bridge/session/pipe_threads.hpp"
#include "bridge/studio_errors.hpp"
#include "platform/files.hpp"

namespace corvane::bridge {
namespace {

[[nodiscard]] std::expected<platform::ChildProcess, Error> start_child(const std::filesystem::path& exe) {
  std::filesystem::path target = exe;
  if (is_batch_file(exe)) {
    // The interpreter would start even for a missing script; tell "not found" here.
    if (!exe.has_parent_path()) {
      auto found = platform::find_on_path(platform::path_text(exe));
      if (!found) return std::unexpected(studio_not_found(exe));
      target = std::move(*found);
    }
    std::error_code error;
    if (!std::filesystem::exists(target, error)) {
      if (!error || error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
        return std::unexpected(studio_not_found(exe));
      }
      return std::unexpected(studio_start_failed(exe, error.message()));
    }
  }
  const auto command = launch_command(target);
  if (!command) return std::unexpected(studio_start_failed(exe, command.error()));
#ifdef _WIN32
  auto child = command->command_line
                   ? platform::ChildProcess::spawn_command_line(command->program, *command->command_line)
                   : platform::ChildProcess::spawn(command->program, command->args);
#else
  auto child = platform::ChildProcess::spawn(command->program, command->args);
#endif
  if (!child) {
    if (child.error().kind == platform::SpawnError::Kind::not_found) return std::unexpected(studio_not_found(exe));
    return std::unexpected(studio_start_failed(exe, child.error().message));
  }
  return std::move(*child);
}

// The handshake's failure: the sentence of the request that failed, or the error it answered.
[[nodiscard]] std::expected<void, std::string> handshake(StudioBridge& bridge, StudioSession& session) {
  const auto limit = bridge.timings.handshake_request_limit;
  auto initialized = send_request(session, bridge.take_request_id(), initialize_request(), limit);
  if (!initialized) return std::unexpected(std::move(initialized.error().sentence));
  if (const auto error = initialized->find("error"); error != initialized->end()) {
    return std::unexpected(to_json_text(*error));
  }
  if (auto sent = send_message(session, initialized_notification()); !sent) {
    return std::unexpected(std::move(sent.error().sentence));
  }
  auto tools = send_request(session, bridge.take_request_id(), tools_list_request(), limit);
  // tools/list may stay unanswered; any answer, even an error, will do.
  if (!tools && tools.error().kind != ErrorKind::timed_out) return std::unexpected(std::move(tools.error().sentence));
  return {};
}

}  // namespace

std::expected<std::shared_ptr<StudioSession>, Error> ensure_session(StudioBridge& bridge) {
  MutexLock guard(bridge.session_lock_);
  if (bridge.current_) {
    if (session_is_alive(*bridge.current_, bridge.timings.stuck_write_limit)) return bridge.current_;
    release_session(bridge.current_);
  }

  const std::filesystem::path exe = bridge.locate_executable();
  // Discovery's last resort may be a relative path (no local application-data folder): it is
  // reported missing, never looked for in the working folder. Only STUDIO_MCP may name a
  // program to be found on PATH.
  if (!bridge.studio_mcp_override && !exe.is_absolute()) return std::unexpected(studio_not_found(exe));
  auto child = start_child(exe);
  if (!child) return std::unexpected(std::move(child.error()));

  platform::PipeEnd in = child->take_stdin();
  (void)in.enable_write_now();  // without it, the writer thread writes every line
  platform::PipeEnd out = child->take_stdout();
  platform::PipeEnd err = child->take_stderr();
  platform::ExitWatch exit_watch = child->take_exit_watch();
  auto queue = make_line_queue();
  auto session = std::make_shared<StudioSession>(exe, std::move(*child), std::move(in), std::move(queue.sender));

  if (auto started = session->start_threads(std::move(out), std::move(err), std::move(queue.receiver),
                                            std::move(exit_watch), bridge.timings.exit_grace);
      !started) {
    return std::unexpected(studio_start_failed(exe, started.error()));  // the session goes with its threads
  }

  if (auto done = handshake(bridge, *session); !done) {
    return std::unexpected(handshake_failed(done.error(), stderr_tail_text(*session)));
  }

  bridge.current_ = session;
  return session;
}

void reset_session(StudioBridge& bridge, bool forced) {
  MutexLock guard(bridge.session_lock_);
  if (!bridge.current_) return;
  if (!forced && !bridge.current_->knows_no_studio()) return;
  bridge.session_generation_.fetch_add(1);
  release_session(bridge.current_);  // the last reference kills and waits here, still under the lock
}

std::optional<std::filesystem::path> idle_session_program(StudioBridge& bridge) {
  MutexLock guard(bridge.session_lock_);
  StudioSession* session = bridge.current_.get();
  if (session == nullptr || !session_is_alive(*session, bridge.timings.stuck_write_limit)) return std::nullopt;
  if (!session->knows_no_studio()) return std::nullopt;
  return session->program();
}

std::expected<Json, Error> send_request(StudioSession& session, std::uint64_t id, Json message,
                                        std::chrono::milliseconds limit) {
  if (!message.is_object()) return std::unexpected(request_not_an_object());
  message["jsonrpc"] = "2.0";
  message["id"] = id;

  auto channel = make_answer_channel();
  if (!session.pending().add(id, std::move(channel.sender))) return std::unexpected(studio_exited());

  if (auto sent = send_message(session, message); !sent) return std::unexpected(std::move(sent.error()));

  using clock = std::chrono::steady_clock;
  const auto now = clock::now();
  std::optional<clock::time_point> deadline;
  if (limit < std::chrono::duration_cast<std::chrono::milliseconds>(clock::time_point::max() - now)) {
    deadline = now + limit;
  }

  Json answer;
  Error failure{ErrorKind::refused, {}};
  const auto read_line = answer_reader(session.pending(), id);
  auto outcome = channel.receiver.wait(deadline, answer, failure, read_line);
  if (outcome == AnswerReceiver::Outcome::timed_out) {
    // When the entry is still there, no answer read whole was on its way: it goes, and only a
    // line handed over just before can still answer. Otherwise the reader has claimed it, and
    // its outcome comes at once.
    if (auto entry = session.pending().take(id)) {
      {
        AnswerSender gone = std::move(*entry);
      }
      outcome = channel.receiver.wait(std::nullopt, answer, failure, read_line);
      if (outcome == AnswerReceiver::Outcome::closed) return std::unexpected(studio_timed_out());
    } else {
      outcome = channel.receiver.wait(std::nullopt, answer, failure, read_line);
    }
  }
  switch (outcome) {
    case AnswerReceiver::Outcome::answered: return answer;
    case AnswerReceiver::Outcome::failed: return std::unexpected(std::move(failure));
    case AnswerReceiver::Outcome::closed:
    case AnswerReceiver::Outcome::timed_out: break;
  }
  return std::unexpected(studio_exited());
}

std::expected<void, Error> send_message(StudioSession& session, const Json& message) {
  std::string line;
  try {
    line = to_json_text(message);
  } catch (const Json::exception& error) {
    return std::unexpected(request_not_writable(error.what()));
  }
  line.push_back('\n');

  // Written here, without a hop to the writer thread, as far as the pipe takes it without
  // waiting when it is free; the writer thread writes the rest. That rest is a write in
  // progress since now, for the stuck-write rule, until the writer has written it.
  platform::PipeEnd& in = *session.stdin_;
  WriteClock& clock = session.write_clock();
  const auto put = session.outgoing_.put(std::move(line), [&in, &clock](std::string_view text) {
    clock.start(std::chrono::steady_clock::now());
    auto taken = in.write_now(std::span<const char>(text.data(), text.size()));
    if (!taken || *taken == 0 || *taken == text.size()) clock.stop();
    return taken;
  });
  if (put == LineSender::Put::closed || put == LineSender::Put::failed) {
    if (put == LineSender::Put::failed) session.pending().close();  // the pipe is broken: the link is down
    shutdown_session(session);
    return std::unexpected(studio_exited());
  }
  return {};
}

}  // namespace corvane::bridge
