#pragma once
// The per-user data folder and the places of the program's files in it.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace corvane::host {

inline constexpr const char* kAppDataUnavailable = "The app data folder is unavailable";

// What the page's commands reach as the application: the data folder, already joined with
// the application identifier, or none when the system could not say where it is.
struct AppData {
  std::optional<std::filesystem::path> folder;

  // The system's per-user data folder joined with the identifier.
  static AppData from_system();
};

// The `cloud-session` file; its siblings are `device-id` and `studio-mcp-path`.
[[nodiscard]] std::expected<std::filesystem::path, std::string> cloud_session_path(const AppData& app);
[[nodiscard]] std::expected<std::filesystem::path, std::string> device_id_path(const AppData& app);
[[nodiscard]] std::expected<std::filesystem::path, std::string> studio_mcp_path_file(const AppData& app);

}  // namespace corvane::host
