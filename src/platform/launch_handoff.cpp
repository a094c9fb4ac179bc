#include "platform/launch_handoff.hpp"

#include <string>
#include <system_error>

namespace corvane::platform {

std::optional<ForwardedLaunch> receive_launch(const ReadSome& read_some, std::size_t max_message) {
  std::string received;
  char buffer[4096];
  while (received.find('\n') == std::string::npos) {
    if (received.size() > max_message) return std::nullopt;
    const auto got = read_some(buffer);
    if (!got || *got == 0) return std::nullopt;
    received.append(buffer, *got);
  }
  if (received.find('\n') > max_message) return std::nullopt;
  return parse_launch_message(received);
}

bool receive_taken(const ReadSome& read_some) {
  std::string answer;
  char buffer[16];
  while (answer.size() < kLaunchTaken.size()) {
    const auto got = read_some(buffer);
    if (!got || *got == 0) return false;
    answer.append(buffer, *got);
  }
  return answer.starts_with(kLaunchTaken);
}

SingleInstanceLimits forwarding_limits(const SingleInstanceLimits& limits) {
  SingleInstanceLimits forwarding = limits;
  forwarding.answer_wait = limits.launch_wait + limits.answer_wait + limits.answer_margin;
  return forwarding;
}

bool LaunchHandoff::hand_over(ForwardedLaunch launch, const SingleInstance::OnSecondInstance& on_second,
                              const SingleInstance::PostToMain& post, std::chrono::steady_clock::time_point deadline) {
  struct Job {
    bool started = false;
    bool taken = false;
    bool abandoned = false;
  };
  auto job = std::make_shared<Job>();
  post([state = state_, job, on_second, launch = std::move(launch)] {
    {
      MutexLock guard(state->mutex);
      if (job->abandoned || state->stopping) return;
      job->started = true;
    }
    on_second(launch);
    MutexLock guard(state->mutex);
    job->taken = true;
    state->changed.notify_all();
  });
  MutexLock guard(state_->mutex);
  while (!job->started && !state_->stopping)
    if (!guard.wait_until(state_->changed, deadline)) break;
  if (!job->started) {
    job->abandoned = true;
    return false;
  }
  // Begun on the main thread: it ends there in a moment.
  while (!job->taken && !state_->stopping) guard.wait(state_->changed);
  return job->taken;
}

void LaunchHandoff::stop() {
  MutexLock guard(state_->mutex);
  state_->stopping = true;
  state_->changed.notify_all();
}

PeerThreads::~PeerThreads() {
  for (Peer& peer : peers_) peer.thread.join();
}

void PeerThreads::join_ended() {
  std::erase_if(peers_, [](Peer& peer) {
    if (!peer.done->load()) return false;
    peer.thread.join();
    return true;
  });
}

bool PeerThreads::start(std::move_only_function<void()> serve) {
  join_ended();
  if (peers_.size() >= limit_) return false;
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    peers_.push_back({std::thread([serve = std::move(serve), done]() mutable {
                        serve();
                        done->store(true);
                      }),
                      done});
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

std::optional<SingleInstance::Outcome> claim_guard(const SingleInstanceLimits& limits,
                                                   const std::function<LockTry()>& try_lock,
                                                   const std::function<bool()>& forward, WithoutLock without_lock) {
  using Outcome = SingleInstance::Outcome;
  const auto give_up = std::chrono::steady_clock::now() + limits.forward_limit;
  for (;;) {
    switch (try_lock()) {
      case LockTry::taken: return std::nullopt;
      case LockTry::unavailable:  // nothing decides
        return without_lock == WithoutLock::forward_once && forward() ? Outcome::forwarded : Outcome::unguarded;
      case LockTry::held: break;
    }
    if (forward()) return Outcome::forwarded;
    if (std::chrono::steady_clock::now() >= give_up) return Outcome::unanswered;
    std::this_thread::sleep_for(limits.retry_pause);
  }
}

}  // namespace corvane::platform
