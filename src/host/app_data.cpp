#include "host/app_data.hpp"

#include "common/app_identity.hpp"
#include "platform/known_folders.hpp"

namespace corvane::host {

AppData AppData::from_system() {
  auto base = platform::user_data_folder();
  if (!base) return {};
  return {*base / app_identifier};
}

std::expected<std::filesystem::path, std::string> cloud_session_path(const AppData& app) {
  if (!app.folder) return std::unexpected(std::string(kAppDataUnavailable));
  return *app.folder / "cloud-session";
}

namespace {

[[nodiscard]] std::expected<std::filesystem::path, std::string> sibling(const AppData& app, const char* name) {
  auto path = cloud_session_path(app);
  if (path) path->replace_filename(name);
  return path;
}

}  // namespace

std::expected<std::filesystem::path, std::string> device_id_path(const AppData& app) {
  return sibling(app, "device-id");
}

std::expected<std::filesystem::path, std::string> studio_mcp_path_file(const AppData& app) {
  return sibling(app, "studio-mcp-path");
}

}  // namespace corvane::host
