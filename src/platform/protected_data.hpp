#pragma once
// Bytes that only the current user can read back. On Windows they are sealed with the
// system's data protection for the current user (DPAPI); here they pass unchanged, and the
// file modes of private_files.hpp keep other users out.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace corvane::platform {

[[nodiscard]] std::expected<std::string, std::error_code> seal_for_user(std::string_view bytes);

// The bytes that were sealed; none when `sealed` is not something this user sealed (damaged,
// another user's, or never sealed).
std::optional<std::string> unseal_for_user(std::string_view sealed);

}  // namespace corvane::platform
