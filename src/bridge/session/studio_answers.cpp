#include "bridge/session/studio_answers.hpp"

#include <string_view>

#include "common/text.hpp"

namespace corvane::bridge {
namespace {

constexpr std::size_t kDiagnosticScalars = 300;
constexpr std::string_view kUnreachableNotice = "Unable to reach Roblox Studio right now";

// `result`.`content` when both are there with the right types.
const Json* content_of(const Json& answer) {
  if (!answer.is_object()) return nullptr;
  const auto result = answer.find("result");
  if (result == answer.end() || !result->is_object()) return nullptr;
  const auto content = result->find("content");
  if (content == result->end() || !content->is_array()) return nullptr;
  return &*content;
}

// The `text` of an item {"type": "text", "text": "..."}, else null.
const std::string* text_of_item(const Json& item) {
  if (!item.is_object()) return nullptr;
  const auto type = item.find("type");
  if (type == item.end() || !type->is_string() || type->get_ref<const std::string&>() != "text") {
    return nullptr;
  }
  const auto text = item.find("text");
  if (text == item.end() || !text->is_string()) return nullptr;
  return &text->get_ref<const std::string&>();
}

bool has_string_id(const Json& value) {
  if (!value.is_object()) return false;
  const auto id = value.find("id");
  return id != value.end() && id->is_string();
}

}  // namespace

Json list_studios_request() {
  return Json{{"method", "tools/call"}, {"params", {{"name", "list_roblox_studios"}, {"arguments", Json::object()}}}};
}

std::optional<Json> studios_from_content(const Json& content) {
  if (!content.is_array()) return std::nullopt;
  for (const Json& item : content) {
    const std::string* text = text_of_item(item);
    if (text == nullptr) continue;
    auto parsed = parse_json(*text);
    if (!parsed || !parsed->is_object()) continue;
    const auto studios = parsed->find("studios");
    if (studios == parsed->end() || !studios->is_array()) continue;
    return std::move(*studios);
  }
  return std::nullopt;
}

std::vector<Json> studios_from_answer(const Json& answer) {
  std::vector<Json> studios;
  const Json* content = content_of(answer);
  if (content == nullptr) return studios;
  std::optional<Json> listed = studios_from_content(*content);
  if (!listed) return studios;
  for (Json& studio : *listed) {
    if (has_string_id(studio)) studios.push_back(std::move(studio));
  }
  return studios;
}

std::optional<std::string> diagnostic_from_answer(const Json& answer) {
  if (answer.is_object()) {
    const auto error = answer.find("error");
    if (error != answer.end()) return to_json_text(*error);
  }
  const Json* content = content_of(answer);
  if (content == nullptr) return std::nullopt;
  for (const Json& item : *content) {
    const std::string* text = text_of_item(item);
    if (text == nullptr) continue;
    const std::string_view trimmed = trim(*text);
    if (trimmed.empty() || trimmed.front() == '{' || trimmed.find(kUnreachableNotice) != std::string_view::npos) {
      return std::nullopt;
    }
    return std::string(first_scalars(trimmed, kDiagnosticScalars));
  }
  return std::nullopt;
}

}  // namespace corvane::bridge
