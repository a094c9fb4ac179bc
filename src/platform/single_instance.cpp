#include "platform/single_instance.hpp"

#include "common/json.hpp"
#include "platform/launch_handoff.hpp"  // the Guard that SingleInstance owns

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

SingleInstance::SingleInstance(std::string name, SingleInstanceLimits limits)
    : name_(std::move(name)), limits_(limits) {}

SingleInstance::~SingleInstance() { release(); }

void SingleInstance::release() { guard_.reset(); }

}  // namespace corvane::platform
