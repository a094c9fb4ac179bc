// Starting a StudioMCP session (ensure_session) and the requests on it.
#include <system_error>
#include <thread>

#include "bridge/launch_command.hpp"
#include "bridge/mcp_messages.hpp"
#include "bridge/pipe_threads.hpp"
#include "bridge/studio_bridge.hpp"

namespace corvane::bridge {
namespace {

std::string not_found_text(const std::filesystem::path& exe) {
  return "StudioMCP was not found at " + path_as_text(exe) + ". Is Roblox Studio installed?";
}

std::string start_failed_text(const std::filesystem::path& exe, std::string_view reason) {
  return "Could not start StudioMCP at " + path_as_text(exe) + ": " + std::string(reason);
}

std::expected<platform::ChildProcess, std::string> start_child(const std::filesystem::path& exe) {
  std::filesystem::path target = exe;
  if (is_batch_file(exe)) {
    // The interpreter would start even for a missing script; tell "not found" here.
    if (!exe.has_parent_path()) {
      auto found = platform::find_on_path(exe.native());
      if (!found) return std::unexpected(not_found_text(exe));
      target = std::move(*found);
    }
    std::error_code error;
    if (!std::filesystem::exists(target, error)) {
      if (!error || error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
        return std::unexpected(not_found_text(exe));
      }
      return std::unexpected(start_failed_text(exe, error.message()));
    }
  }
  const LaunchCommand command = launch_command(target);
  auto child = platform::ChildProcess::spawn(command.program, command.args);
  if (!child) {
    if (child.error().kind == platform::SpawnError::Kind::not_found) {
      return std::unexpected(not_found_text(exe));
    }
    return std::unexpected(start_failed_text(exe, child.error().message));
  }
  return std::move(*child);
}

// Starts the three pipe threads, detached. A thread that cannot be created fails the start.
std::expected<void, std::string> start_pipe_threads(StudioSession& session, platform::PipeEnd in,
                                                    platform::PipeEnd out, platform::PipeEnd err,
                                                    LineReceiver lines, platform::ExitWatch exit_watch,
                                                    std::chrono::milliseconds exit_grace) {
  try {
    if (exit_watch.is_valid()) {
      std::thread(child_exit_loop, std::move(exit_watch), session.child, session.pending, exit_grace).detach();
    }
    std::thread(stderr_tail_loop, std::move(err), session.stderr_tail).detach();
    std::thread(stdin_writer_loop, std::move(in), std::move(lines), session.write_started,
                session.pending)
        .detach();
    std::thread(stdout_reader_loop, std::move(out), session.pending).detach();
  } catch (const std::system_error& error) {
    return std::unexpected(start_failed_text(session.program,
                                             std::string("could not start a thread: ") + error.what()));
  }
  return {};
}

std::expected<void, std::string> handshake(StudioBridge& bridge, StudioSession& session) {
  const auto limit = bridge.timings.handshake_request_limit;
  auto initialized = send_request(session, bridge.take_request_id(), initialize_request(), limit);
  if (!initialized) return std::unexpected(std::move(initialized.error()));
  if (const auto error = initialized->find("error"); error != initialized->end()) {
    return std::unexpected(to_json_text(*error));
  }
  if (auto sent = send_message(session, initialized_notification()); !sent) {
    return std::unexpected(std::move(sent.error()));
  }
  auto tools = send_request(session, bridge.take_request_id(), tools_list_request(), limit);
  // tools/list may stay unanswered; any answer, even an error, will do.
  if (!tools && tools.error() != studio_timeout_text) return std::unexpected(std::move(tools.error()));
  return {};
}

}  // namespace

std::expected<std::shared_ptr<StudioSession>, std::string> ensure_session(StudioBridge& bridge) {
  std::lock_guard guard(bridge.session_lock);
  if (bridge.current_session) {
    if (session_is_alive(*bridge.current_session, bridge.stuck_write_limit)) {
      return bridge.current_session;
    }
    std::shared_ptr<StudioSession> dead = std::move(bridge.current_session);
    bridge.current_session.reset();
    shutdown_session(*dead);
    dead.reset();  // kills and waits when it was the last reference
  }

  const std::filesystem::path exe = bridge.locate_executable();
  // Discovery's last resort may be a relative path (no local application-data folder): it is
  // reported missing, never looked for in the working folder. Only STUDIO_MCP may name a
  // program to be found on PATH.
  if (!bridge.studio_mcp_override && !exe.is_absolute()) return std::unexpected(not_found_text(exe));
  auto child = start_child(exe);
  if (!child) return std::unexpected(std::move(child.error()));

  platform::PipeEnd in = child->take_stdin();
  platform::PipeEnd out = child->take_stdout();
  platform::PipeEnd err = child->take_stderr();
  platform::ExitWatch exit_watch = child->take_exit_watch();
  auto queue = make_line_queue();
  auto session = std::make_shared<StudioSession>(exe, std::move(*child), std::move(queue.sender));

  if (auto started = start_pipe_threads(*session, std::move(in), std::move(out), std::move(err),
                                        std::move(queue.receiver), std::move(exit_watch),
                                        bridge.timings.exit_grace);
      !started) {
    shutdown_session(*session);
    return std::unexpected(std::move(started.error()));
  }

  if (auto done = handshake(bridge, *session); !done) {
    const std::string tail = stderr_tail_text(*session);
    std::string text = "StudioMCP did not complete the MCP handshake: " + done.error();
    if (!tail.empty()) text += " (" + tail + ")";
    return std::unexpected(std::move(text));  // the session is released, its child killed
  }

  bridge.current_session = session;
  return session;
}

std::expected<Json, std::string> send_request(StudioSession& session, std::uint64_t id,
                                              Json message, std::chrono::milliseconds limit) {
  if (!message.is_object()) return std::unexpected(std::string("an MCP request must be a JSON object"));
  message["jsonrpc"] = "2.0";
  message["id"] = id;

  auto channel = make_answer_channel();
  {
    std::lock_guard guard(session.pending->lock);
    if (!session.pending->entries) return std::unexpected(std::string(studio_exited_text));
    (*session.pending->entries)[id] = std::move(channel.sender);
  }

  if (auto sent = send_message(session, message); !sent) return std::unexpected(std::move(sent.error()));

  using clock = std::chrono::steady_clock;
  const auto now = clock::now();
  std::optional<clock::time_point> deadline;
  if (limit < std::chrono::duration_cast<std::chrono::milliseconds>(clock::time_point::max() - now)) {
    deadline = now + limit;
  }

  Json answer;
  std::string failure;
  switch (channel.receiver.wait(deadline, answer, failure)) {
    case AnswerReceiver::Outcome::answered:
      return answer;
    case AnswerReceiver::Outcome::failed:
      return std::unexpected(std::move(failure));
    case AnswerReceiver::Outcome::closed:
      return std::unexpected(std::string(studio_exited_text));
    case AnswerReceiver::Outcome::timed_out:
      break;
  }
  std::optional<AnswerSender> removed;
  {
    std::lock_guard guard(session.pending->lock);
    if (session.pending->entries) {
      if (auto entry = session.pending->entries->find(id); entry != session.pending->entries->end()) {
        removed = std::move(entry->second);
        session.pending->entries->erase(entry);
      }
    }
  }
  removed.reset();
  // An answer that came between the deadline and the removal still counts.
  if (auto late = channel.receiver.try_take()) return std::move(*late);
  return std::unexpected(std::string(studio_timeout_text));
}

std::expected<void, std::string> send_message(StudioSession& session, const Json& message) {
  std::string line;
  try {
    line = to_json_text(message);
  } catch (const Json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
  line.push_back('\n');

  bool queued = false;
  {
    std::lock_guard guard(session.outgoing_lock);
    queued = session.outgoing && session.outgoing->put(std::move(line));
  }
  if (!queued) {
    shutdown_session(session);
    return std::unexpected(std::string(studio_exited_text));
  }
  return {};
}

}  // namespace corvane::bridge
