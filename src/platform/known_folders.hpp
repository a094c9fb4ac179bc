#pragma once
// Where the operating system keeps per-user application data.
#include <filesystem>
#include <optional>

namespace corvane::platform {

// The user's application-data folder (not yet joined with the application's identifier);
// none when the system cannot say where it is.
std::optional<std::filesystem::path> user_data_folder();

}  // namespace corvane::platform
