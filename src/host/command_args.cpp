#include "host/command_args.hpp"

#include <utility>

namespace corvane::host {
namespace {

// How the reader names a value it did not expect.
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean `" + to_json_text(value) + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + to_json_text(value) + "`";
    case Json::value_t::number_float: return "floating point `" + to_json_text(value) + "`";
    case Json::value_t::string: return "string " + to_json_text(value);
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

std::string mismatch(const Json& value, std::string_view expected) {
  return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

}  // namespace

const Json* CommandArgs::find(std::string_view key) const {
  if (!arguments_.is_object()) return nullptr;
  const auto it = arguments_.find(key);
  return it == arguments_.end() ? nullptr : &*it;
}

std::string CommandArgs::error(std::string_view key, std::string_view message) const {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " + std::string(message);
}

std::string CommandArgs::missing(std::string_view key) const {
  return error(key, "command " + std::string(command_) + " missing required key " + std::string(key));
}

std::expected<std::string, std::string> CommandArgs::required_string(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr) return std::unexpected(missing(key));
  if (!value->is_string()) return std::unexpected(error(key, mismatch(*value, "a string")));
  return value->get<std::string>();
}

std::expected<Json, std::string> CommandArgs::take_value(std::string_view key) {
  const Json* value = find(key);
  if (value == nullptr) return std::unexpected(missing(key));
  if (movable_ == nullptr) return *value;
  return std::exchange(*movable_->find(key), nullptr);
}

std::expected<std::uint64_t, std::string> CommandArgs::required_unsigned(std::string_view key) const {
  if (find(key) == nullptr) return std::unexpected(missing(key));
  auto value = optional_unsigned(key);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!*value) return std::unexpected(error(key, mismatch(nullptr, "a non-negative integer")));  // null
  return **value;
}

std::expected<std::optional<bool>, std::string> CommandArgs::optional_bool(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr || value->is_null()) return std::optional<bool>{};
  if (!value->is_boolean()) return std::unexpected(error(key, mismatch(*value, "a boolean")));
  return std::optional<bool>{value->get<bool>()};
}

std::expected<std::optional<std::uint64_t>, std::string> CommandArgs::optional_unsigned(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr || value->is_null()) return std::optional<std::uint64_t>{};
  if (value->is_number_unsigned()) return std::optional<std::uint64_t>{value->get<std::uint64_t>()};
  if (value->is_number_integer()) {
    const auto number = value->get<std::int64_t>();
    if (number >= 0) return std::optional<std::uint64_t>{static_cast<std::uint64_t>(number)};  // "-0"
    return std::unexpected(error(key, "invalid value: " + describe(*value) + ", expected a non-negative integer"));
  }
  return std::unexpected(error(key, mismatch(*value, "a non-negative integer")));
}

}  // namespace corvane::host
