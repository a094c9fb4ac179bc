#include "host/dispatcher.hpp"

#include <utility>

#include "host/command_args.hpp"
#include "host/identity_files.hpp"

namespace corvane::host {
namespace {

// A body's outcome as the page's answer: a value, or null for a body without one.
template <class T, class Convert>
[[nodiscard]] Reply to_reply(std::expected<T, std::string> outcome, Convert convert) {
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  if constexpr (std::is_void_v<T>) {
    return convert();
  } else {
    return convert(std::move(*outcome));
  }
}

Json null_result() { return nullptr; }

// A Studio step's outcome as the page's answer: a failure as its sentence; a step that threw
// or was cancelled rejects with the runtime's description of the task.
template <class T>
void answer_studio(Responder& responder, std::expected<std::expected<T, Error>, TaskFailure> outcome) {
  if (!outcome) return responder.reject(std::move(outcome.error().text));
  if (!*outcome) return responder.reject(std::move(outcome->error().sentence));
  if constexpr (std::is_void_v<T>) {
    responder.resolve(nullptr);
  } else {
    responder.resolve(std::move(**outcome));
  }
}

template <class Step>
void run_studio_step(Runtime& runtime, Responder responder, Step step) {
  runtime.spawn_blocking(std::move(step), [responder = std::move(responder)](auto outcome) mutable {
    answer_studio(responder, std::move(outcome));
  });
}

// --- inline storage commands -------------------------------------------------------------

void run_device_id(const CommandContext& context, Invocation& call) {
  const CommandArgs args(call.command, call.arguments);
  auto fresh = args.required_string("fresh");
  if (!fresh) return call.responder.reject(std::move(fresh.error()));
  call.responder.answer(to_reply(device_id(context.app, *fresh), [](std::string id) { return Json(std::move(id)); }));
}

void run_cloud_session_save(const CommandContext& context, Invocation& call) {
  const CommandArgs args(call.command, call.arguments);
  auto token = args.required_string("token");
  if (!token) return call.responder.reject(std::move(token.error()));
  call.responder.answer(to_reply(cloud_session_save(context.app, *token), null_result));
}

void run_cloud_session_load(const CommandContext& context, Invocation& call) {
  call.responder.answer(to_reply(cloud_session_load(context.app), [](std::optional<std::string> text) {
    return text ? Json(std::move(*text)) : Json(nullptr);
  }));
}

void run_cloud_session_clear(const CommandContext& context, Invocation& call) {
  call.responder.answer(to_reply(cloud_session_clear(context.app), null_result));
}

// --- blocking commands: arguments read here, the step on the blocking pool ----------------

void run_device_hw_id(Runtime& runtime, const CommandContext& context, Invocation& call) {
  runtime.spawn_blocking([step = context.device_hw_id] { return step(); },
                         [responder = std::move(call.responder)](auto outcome) mutable {
                           // The identifier is optional: a failed derivation answers null.
                           responder.resolve(outcome && *outcome ? Json(**outcome) : Json(nullptr));
                         });
}

void run_studio_mcp_clear(Runtime& runtime, const CommandContext& context, Invocation& call) {
  auto file = studio_mcp_path_file(context.app);
  if (!file) return call.responder.reject(std::move(file.error()));
  run_studio_step(runtime, std::move(call.responder),
                  [step = context.studio.clear, file = std::move(*file)] { return step(file); });
}

void run_studio_mcp_configure(Runtime& runtime, const CommandContext& context, Invocation& call) {
  const CommandArgs args(call.command, call.arguments);
  auto input = args.required_string("input");
  if (!input) return call.responder.reject(std::move(input.error()));
  auto file = studio_mcp_path_file(context.app);
  if (!file) return call.responder.reject(std::move(file.error()));
  run_studio_step(runtime, std::move(call.responder),
                  [step = context.studio.configure, input = std::move(*input), file = std::move(*file)] {
                    return step(input, file);
                  });
}

void run_studio_list(Runtime& runtime, const CommandContext& context, Invocation& call) {
  const CommandArgs args(call.command, call.arguments);
  auto reset = args.optional_bool("reset");
  if (!reset) return call.responder.reject(std::move(reset.error()));
  run_studio_step(runtime, std::move(call.responder),
                  [step = context.studio.list, reset = reset->value_or(false)] { return step(reset); });
}

void run_studio_rpc(Runtime& runtime, const CommandContext& context, Invocation& call) {
  CommandArgs args(call.command, call.arguments);
  auto request = args.take_value("request");
  if (!request) return call.responder.reject(std::move(request.error()));
  auto timeout = args.optional_unsigned("timeoutSecs");
  if (!timeout) return call.responder.reject(std::move(timeout.error()));
  run_studio_step(runtime, std::move(call.responder),
                  [step = context.studio.rpc, request = std::move(*request), timeout = *timeout]() mutable {
                    return step(std::move(request), timeout);
                  });
}

using InlineBody = void (*)(const CommandContext&, Invocation&);
using BlockingBody = void (*)(Runtime&, const CommandContext&, Invocation&);

struct Command {
  std::string_view name;
  InlineBody inline_body;
  BlockingBody blocking_body;
};

constexpr Command kCommands[] = {
    {"device_id", run_device_id, nullptr},
    {"cloud_session_save", run_cloud_session_save, nullptr},
    {"cloud_session_load", run_cloud_session_load, nullptr},
    {"cloud_session_clear", run_cloud_session_clear, nullptr},
    {"device_hw_id", nullptr, run_device_hw_id},
    {"studio_mcp_clear", nullptr, run_studio_mcp_clear},
    {"studio_mcp_configure", nullptr, run_studio_mcp_configure},
    {"studio_list", nullptr, run_studio_list},
    {"studio_rpc", nullptr, run_studio_rpc},
};

}  // namespace

std::string command_not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

Dispatcher::Dispatcher(Runtime& runtime, CommandContext context) : runtime_(runtime), context_(std::move(context)) {}

bool Dispatcher::dispatch(Invocation& invocation) const {
  for (const auto& command : kCommands) {
    if (command.name != invocation.command) continue;
    Invocation call = std::move(invocation);
    if (command.inline_body != nullptr) {
      command.inline_body(context_, call);
    } else {
      command.blocking_body(runtime_, context_, call);
    }
    return true;
  }
  return false;
}

}  // namespace corvane::host
