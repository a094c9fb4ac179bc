#include "bridge/session/studio_list_result.hpp"

#include <array>

#include "common/text.hpp"

namespace corvane::bridge {
namespace {

constexpr std::string_view kAuthRejected = "auth_rejected";

// Any one of these alone means the connection was refused.
constexpr std::array<std::string_view, 3> kRejectionTexts = {
    "rejected websocket request",
    "failed to prepare ws authentication token",
    "failed to install authentication token",
};

// "action=reject" counts only beside one of these reasons (anywhere in the text).
constexpr std::string_view kRejectAction = "action=reject";
constexpr std::array<std::string_view, 4> kRejectReasons = {
    "status=401",
    "no_auth_header",
    "token_mismatch",
    "no_host_token",
};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

Json to_json(const StudioListResult& result) {
  Json out = Json::object();
  out["studios"] = Json(result.studios);
  if (result.program) out["program"] = *result.program;
  if (result.issue) out["issue"] = *result.issue;
  if (result.diagnostic) out["diagnostic"] = *result.diagnostic;
  return out;
}

bool connection_rejected(std::string_view examined) {
  const std::string text = ascii_lower(examined);
  for (const std::string_view rejection : kRejectionTexts) {
    if (contains(text, rejection)) return true;
  }
  if (!contains(text, kRejectAction)) return false;
  for (const std::string_view reason : kRejectReasons) {
    if (contains(text, reason)) return true;
  }
  return false;
}

StudioListResult no_studio_result(std::string program, std::string_view stderr_tail,
                                  const std::optional<std::string>& last_diagnostic) {
  StudioListResult result;
  result.program = std::move(program);

  std::string examined(stderr_tail);
  if (last_diagnostic && !last_diagnostic->empty()) {
    examined += '\n';
    examined += *last_diagnostic;
  }
  if (connection_rejected(examined)) result.issue = std::string(kAuthRejected);

  if (last_diagnostic && !stderr_tail.empty()) {
    result.diagnostic = *last_diagnostic + " | stderr: " + std::string(stderr_tail);
  } else if (last_diagnostic) {
    result.diagnostic = *last_diagnostic;
  } else if (!stderr_tail.empty()) {
    result.diagnostic = "stderr: " + std::string(stderr_tail);
  }
  return result;
}

}  // namespace corvane::bridge
