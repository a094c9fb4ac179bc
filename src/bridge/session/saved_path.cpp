#include "bridge/session/saved_path.hpp"

#include "bridge/discovery/pasted_setup.hpp"
#include "common/text.hpp"
#include "platform/private_files.hpp"

namespace corvane::bridge {

std::expected<Json, Error> studio_mcp_configure_blocking(std::string_view input, const std::filesystem::path& file,
                                                         StudioBridge& bridge) {
  auto found = resolve_pasted_input(input);
  if (!found) return std::unexpected(std::move(found.error()));

  if (!file.has_filename() || !file.has_parent_path()) return std::unexpected(app_data_unavailable());
  // The same private folder and file as the identity files, whichever command comes first.
  if (!platform::create_private_folder(file.parent_path())) return std::unexpected(could_not_save_studio_mcp());
  const std::string saved = lossy_utf8(found->saved);
  if (!platform::write_private_file(file, saved)) return std::unexpected(could_not_save_studio_mcp());

  bridge.set_saved_path_file(file);
  reset_session(bridge, /*forced=*/true);
  return Json{{"saved", saved}, {"resolved", lossy_utf8(found->resolved)}};
}

std::expected<void, Error> studio_mcp_clear_blocking(const std::filesystem::path& file, StudioBridge& bridge) {
  // Whatever stops the removal (a folder at the name, a folder that cannot be written) is
  // ignored: clearing never fails. Discovery reads only a regular file there.
  (void)platform::remove_private_file(file);
  reset_session(bridge, /*forced=*/false);
  return {};
}

}  // namespace corvane::bridge
