#pragma once
// The one handler of the page's commands that do not name a shell plugin. The storage
// commands answer inline on the calling thread; the others read their arguments there and run
// their step on the runtime's blocking pool, which answers as soon as the step ends.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/app_data.hpp"
#include "host/hardware_id.hpp"
#include "host/invocation.hpp"
#include "host/runtime.hpp"
#include "host/studio_steps.hpp"

namespace corvane::host {

struct CommandContext {
  AppData app;
  StudioSteps studio;
  std::function<std::optional<std::string>()> device_hw_id = device_hw_id_blocking;
};

// What the shell answers for a name that no handler takes.
std::string command_not_found_text(std::string_view command);

class Dispatcher {
 public:
  // `runtime` must outlive the dispatcher.
  Dispatcher(Runtime& runtime, CommandContext context);

  // True when the name is one of the nine: the invocation has then been taken and is (or
  // will be) answered exactly once. False leaves the invocation untouched and unanswered.
  [[nodiscard]] bool dispatch(Invocation& invocation) const;

 private:
  Runtime& runtime_;
  const CommandContext context_;  // the steps' copies hold the bridge for as long as they run
};

}  // namespace corvane::host
