#include "bridge/saved_path.hpp"

#include "bridge/pasted_setup.hpp"
#include "common/text.hpp"
#include "platform/files.hpp"

namespace corvane::bridge {

std::expected<Json, std::string> studio_mcp_configure_blocking(std::string_view input,
                                                               const std::filesystem::path& file,
                                                               StudioBridge& bridge) {
  auto found = resolve_pasted_input(input);
  if (!found) return std::unexpected(std::move(found.error()));

  if (!file.has_filename()) return std::unexpected(std::string(kAppDataUnavailableText));
  const std::filesystem::path folder = file.parent_path();
  if (!folder.empty() && !platform::create_folders(folder))
    return std::unexpected(std::string(kCouldNotSaveStudioMcpText));
  const std::string saved = lossy_utf8(found->saved);
  if (!platform::write_whole_file(file, saved)) return std::unexpected(std::string(kCouldNotSaveStudioMcpText));

  bridge.set_saved_path_file(file);
  reset_session(bridge, /*forced=*/true);
  return Json{{"saved", saved}, {"resolved", lossy_utf8(found->resolved)}};
}

std::expected<void, std::string> studio_mcp_clear_blocking(const std::filesystem::path& file,
                                                           StudioBridge& bridge) {
  // Only "not found" counts as cleared: a file that stays would still be found next time.
  if (!platform::remove_file(file)) return std::unexpected(std::string(kCouldNotRemoveStudioMcpText));
  reset_session(bridge, /*forced=*/false);
  return {};
}

}  // namespace corvane::bridge
