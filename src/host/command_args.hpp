#pragma once
// Reading a command's parameters from the page's JSON arguments, with the shell's rules and
// texts: the one reader for the dispatcher's commands and the shell's plugins alike. Every
// reader returns the value or the whole rejection text of the call.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"

namespace corvane::host {

class CommandArgs {
 public:
  CommandArgs(std::string_view command, const Json& arguments) : command_(command), arguments_(arguments) {}
  // Arguments whose values take_value may move out.
  CommandArgs(std::string_view command, Json& arguments)
      : command_(command), arguments_(arguments), movable_(&arguments) {}

  // A JSON string that must be present.
  [[nodiscard]] std::expected<std::string, std::string> required_string(std::string_view key) const;
  // Any JSON value, null included, that must be present; moved out of movable arguments (left
  // null there), copied from others.
  [[nodiscard]] std::expected<Json, std::string> take_value(std::string_view key);
  // A non-negative JSON integer that must be present (5.0 and 1e0 are not).
  [[nodiscard]] std::expected<std::uint64_t, std::string> required_unsigned(std::string_view key) const;
  // Absent or null: not given.
  [[nodiscard]] std::expected<std::optional<bool>, std::string> optional_bool(std::string_view key) const;
  // Absent or null: not given. Only a non-negative JSON integer is taken (5.0 and 1e0 are not).
  [[nodiscard]] std::expected<std::optional<std::uint64_t>, std::string> optional_unsigned(std::string_view key) const;

 private:
  // The value under `key`; none when it is absent or the arguments are not an object.
  const Json* find(std::string_view key) const;
  std::string error(std::string_view key, std::string_view message) const;
  std::string missing(std::string_view key) const;

  std::string_view command_;
  const Json& arguments_;
  Json* movable_ = nullptr;
};

}  // namespace corvane::host
