#include "bridge/session/studio_relay_request.hpp"

#include <algorithm>

#include "bridge/studio_errors.hpp"

namespace corvane::bridge {
namespace {

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

const std::string* string_member(const Json& object, const char* key) {
  const Json* value = member(object, key);
  return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

}  // namespace

std::expected<void, Error> check_relay_method(const Json& request) {
  const std::string* method = string_member(request, "method");
  if (method != nullptr && (*method == "tools/list" || *method == "tools/call")) return {};
  return std::unexpected(relay_method_refused(method != nullptr ? *method : std::string()));
}

std::chrono::seconds relay_time_limit(std::optional<std::uint64_t> timeout_secs, const BridgeTimings& timings) {
  if (!timeout_secs) return timings.relay_default_limit;
  const auto most = static_cast<std::uint64_t>(timings.relay_max_limit.count());
  return std::chrono::seconds(
      static_cast<std::chrono::seconds::rep>(std::clamp<std::uint64_t>(*timeout_secs, 1, most)));
}

RelayWait relay_wait_limits(std::chrono::milliseconds time_limit, std::chrono::milliseconds studio_wait_limit,
                            const BridgeTimings& timings) {
  const std::chrono::milliseconds budget = std::min(time_limit, studio_wait_limit);
  return {budget, std::min(budget, timings.relay_probe_limit)};
}

Json take_caller_id(Json& request) {
  if (!request.is_object()) return nullptr;
  if (!request.contains("id")) return nullptr;
  Json& slot = request["id"];
  Json id = std::move(slot);
  slot = nullptr;
  return id;
}

std::optional<std::string> studio_to_wait_for(const Json& request) {
  const std::string* method = string_member(request, "method");
  if (method == nullptr || *method != "tools/call") return std::nullopt;
  const Json* params = member(request, "params");
  if (params == nullptr) return std::nullopt;
  const std::string* name = string_member(*params, "name");
  if (name != nullptr && *name == "list_roblox_studios") return std::nullopt;
  const Json* arguments = member(*params, "arguments");
  if (arguments == nullptr) return std::nullopt;
  const std::string* studio = string_member(*arguments, "studio_id");
  if (studio == nullptr) return std::nullopt;
  return *studio;
}

}  // namespace corvane::bridge
