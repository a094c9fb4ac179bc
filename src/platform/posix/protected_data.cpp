#include "platform/protected_data.hpp"

namespace corvane::platform {

std::expected<std::string, std::error_code> seal_for_user(std::string_view bytes) { return std::string(bytes); }

std::optional<std::string> unseal_for_user(std::string_view sealed) { return std::string(sealed); }

}  // namespace corvane::platform
