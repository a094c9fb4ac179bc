#include "bridge/session/studio_listing.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include "bridge/studio_errors.hpp"
#include "platform/files.hpp"

namespace corvane::bridge {
namespace {

using Clock = std::chrono::steady_clock;

// What one listing answer gave: the places it names and, when none, what it says about why.
struct Attempt {
  std::vector<Json> studios;
  std::optional<std::string> diagnostic;
};

Attempt read_listing(StudioSession& session, const Json& answer) {
  Attempt attempt;
  attempt.studios = remember_studio_ids(session, studios_from_answer(answer));
  if (attempt.studios.empty()) attempt.diagnostic = diagnostic_from_answer(answer);
  return attempt;
}

StudioListResult found(std::vector<Json> studios) {
  StudioListResult result;
  result.studios = std::move(studios);
  return result;
}

[[nodiscard]] std::expected<Json, Error> ask_for_studios(StudioBridge& bridge, StudioSession& session) {
  return send_request(session, bridge.take_request_id(), list_studios_request(), bridge.timings.listing_request_limit);
}

bool names_regular_file(const std::filesystem::path& path) {
  const auto metadata = platform::file_metadata(path);
  return metadata && metadata->kind == platform::FileKind::regular;
}

// Whether discovery now names another existing executable than `program`.
bool executable_changed(StudioBridge& bridge, const std::filesystem::path& program) {
  const std::filesystem::path found = bridge.locate_executable();
  return names_regular_file(found) && found != program;
}

}  // namespace

std::vector<Json> remember_studio_ids(StudioSession& session, std::vector<Json> studios) {
  std::set<std::string> ids;
  for (const Json& studio : studios) {
    if (!studio.is_object()) continue;
    const auto id = studio.find("id");
    if (id != studio.end() && id->is_string()) ids.insert(id->get<std::string>());
  }
  session.remember_studio_ids(std::move(ids));
  return studios;
}

bool session_knows_studio(StudioSession& session, const std::string& studio_id) {
  return session.knows_studio(studio_id);
}

std::expected<StudioListResult, Error> studio_list_blocking(StudioBridge& bridge, bool reset) {
  const BridgeTimings& timings = bridge.timings;

  if (reset) {
    reset_session(bridge, false);
  } else if (!bridge.studio_mcp_override) {
    if (const auto program = idle_session_program(bridge); program && executable_changed(bridge, *program)) {
      reset_session(bridge, false);
    }
  }

  std::optional<std::string> last_diagnostic;
  std::shared_ptr<StudioSession> session;  // kept to the end: its program and tail are shown

  // First phase: StudioMCP exiting by itself ends the step; a reset by another command
  // (seen as a changed generation) and a timeout are retried until the deadline.
  const auto first_deadline = Clock::now() + timings.listing_first_phase;
  while (true) {
    const std::uint64_t generation = bridge.session_generation();
    auto ensured = ensure_session(bridge);
    if (!ensured) return std::unexpected(std::move(ensured.error()));
    session = std::move(*ensured);

    auto answer = ask_for_studios(bridge, *session);
    if (answer) {
      Attempt attempt = read_listing(*session, *answer);
      if (!attempt.studios.empty()) return found(std::move(attempt.studios));
      last_diagnostic = std::move(attempt.diagnostic);
    } else if (answer.error().kind == ErrorKind::timed_out) {  // NOLINT(bugprone-branch-clone): two cases, both retried
      // next attempt
    } else if (answer.error().kind == ErrorKind::exited && bridge.session_generation() != generation) {
      // another command replaced the session meanwhile
    } else {
      return std::unexpected(std::move(answer.error()));
    }
    if (Clock::now() >= first_deadline) break;
    std::this_thread::sleep_for(timings.listing_pause);
  }

  // Second phase: a short try with the executable that discovery names now, when it is
  // another one than the session runs.
  if (!bridge.studio_mcp_override && executable_changed(bridge, session->program())) {
    reset_session(bridge, false);
    const auto second_deadline = Clock::now() + timings.listing_second_phase;
    while (Clock::now() < second_deadline) {
      auto ensured = ensure_session(bridge);
      if (!ensured) return std::unexpected(std::move(ensured.error()));
      session = std::move(*ensured);
      if (auto answer = ask_for_studios(bridge, *session)) {
        Attempt attempt = read_listing(*session, *answer);
        if (!attempt.studios.empty()) return found(std::move(attempt.studios));
        last_diagnostic = std::move(attempt.diagnostic);
      }
      std::this_thread::sleep_for(timings.listing_pause);
    }
  }

  return no_studio_result(path_as_text(session->program()), stderr_tail_text(*session), last_diagnostic);
}

}  // namespace corvane::bridge
