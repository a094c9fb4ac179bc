#include "bridge/session/studio_relay.hpp"

#include <chrono>
#include <thread>

#include "bridge/session/studio_answers.hpp"
#include "bridge/session/studio_listing.hpp"

namespace corvane::bridge {
namespace {

using Clock = std::chrono::steady_clock;

// Lists the Studios until `studio_id` is among them or the wait budget is spent: the live
// session that knows it, or none. A start failure ends the wait; the relay's own start then
// reports it.
std::shared_ptr<StudioSession> wait_until_listed(StudioBridge& bridge, const std::string& studio_id,
                                                 std::chrono::milliseconds limit) {
  const auto [budget, probe_limit] = relay_wait_limits(limit, bridge.timings.studio_wait_limit, bridge.timings);
  const auto deadline = Clock::now() + budget;
  while (true) {
    auto session = ensure_session(bridge);
    if (!session) return nullptr;
    if (session_knows_studio(**session, studio_id)) return std::move(*session);
    if (Clock::now() >= deadline) return nullptr;
    if (auto answer = send_request(**session, bridge.take_request_id(), list_studios_request(), probe_limit)) {
      remember_studio_ids(**session, studios_from_answer(*answer));
    }
    if (session_knows_studio(**session, studio_id)) continue;
    session->reset();  // this pass's reference goes before the pause
    std::this_thread::sleep_for(bridge.timings.relay_probe_pause);
  }
}

}  // namespace

std::expected<Json, Error> studio_rpc_blocking(StudioBridge& bridge, Json request,
                                               std::optional<std::uint64_t> timeout_secs) {
  if (auto allowed = check_relay_method(request); !allowed) {
    return std::unexpected(std::move(allowed.error()));
  }
  Json caller_id = take_caller_id(request);
  const std::chrono::milliseconds limit = relay_time_limit(timeout_secs, bridge.timings);

  // The session that was found to know the Studio just now carries the call; otherwise it
  // goes to the live session, or a new one.
  std::shared_ptr<StudioSession> known;
  if (const auto studio_id = studio_to_wait_for(request)) {
    known = wait_until_listed(bridge, *studio_id, limit);
  }
  if (!known) {
    auto session = ensure_session(bridge);
    if (!session) return std::unexpected(std::move(session.error()));
    known = std::move(*session);
  }
  auto answer = send_request(*known, bridge.take_request_id(), std::move(request), limit);
  if (!answer) return std::unexpected(std::move(answer.error()));
  (*answer)["id"] = std::move(caller_id);
  return answer;
}

}  // namespace corvane::bridge
