#include "platform/single_instance.hpp"

#include "common/json.hpp"
#include "platform/launch_handoff.hpp"

#include <system_error>

namespace corvane::platform {

std::string launch_message(const ForwardedLaunch& launch) {
  return to_json_text(Json{{"args", launch.args}, {"cwd", launch.cwd}}) + "\n";
}

std::optional<ForwardedLaunch> parse_launch_message(std::string_view received) {
  const std::size_t end = received.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  auto message = parse_json(received.substr(0, end));
  if (!message || !message->is_object()) return std::nullopt;
  const auto args = message->find("args");
  const auto cwd = message->find("cwd");
  if (args == message->end() || !args->is_array() || cwd == message->end() || !cwd->is_string()) return std::nullopt;
  ForwardedLaunch launch;
  for (const Json& arg : *args) {
    if (!arg.is_string()) return std::nullopt;
    launch.args.push_back(arg.get<std::string>());
  }
  launch.cwd = cwd->get<std::string>();
  return launch;
}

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

bool PeerThreads::start(std::function<void()> serve) {
  join_ended();
  if (peers_.size() >= limit_) return false;
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    peers_.push_back({std::thread([serve = std::move(serve), done] {
                        serve();
                        done->store(true);
                      }),
                      done});
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace corvane::platform
