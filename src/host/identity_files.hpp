#pragma once
// The two identity files the page keeps through the desktop side: the cloud session token
// (`cloud-session`) and the device id (`device-id`). Each call reads or writes one file whole.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "host/app_data.hpp"

namespace corvane::host {

// Exactly 43 bytes of A-Z, a-z, 0-9, "-" and "_".
bool is_valid_session_token(std::string_view token);
// Exactly 36 bytes: "-" at 8, 13, 18 and 23, lower-case hexadecimal digits elsewhere.
bool is_valid_device_id(std::string_view id);

// The stored device id, or `fresh` after storing it when no valid id is stored.
[[nodiscard]] std::expected<std::string, std::string> device_id(const AppData& app, std::string_view fresh);

[[nodiscard]] std::expected<void, std::string> cloud_session_save(const AppData& app, std::string_view token);
// The saved text, trimmed; none when nothing is saved.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> cloud_session_load(const AppData& app);
// Removes the saved token; any copy that a crashed save left behind goes too when it can.
[[nodiscard]] std::expected<void, std::string> cloud_session_clear(const AppData& app);

}  // namespace corvane::host
