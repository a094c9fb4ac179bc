#include "platform/private_files.hpp"

#include <vector>

#include "platform/file_replace.hpp"
#include "platform/win32/file_io.hpp"

namespace corvane::platform {

// Folders and files here take the access of the folder they are made in, which under the
// user's profile is the user's own; the session token is sealed on top (protected_data.hpp).
std::expected<std::string, std::error_code> read_private_file(const std::filesystem::path& file) {
  return win32::read_file(file);
}

std::expected<void, std::error_code> create_private_folder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> missing;
  for (auto at = folder; !at.empty(); at = at.parent_path()) {
    const DWORD attributes = ::GetFileAttributesW(at.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return std::unexpected(std::make_error_code(std::errc::not_a_directory));
      break;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
      return std::unexpected(win32::file_error(error));
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (!::CreateDirectoryW(it->c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
      return std::unexpected(win32::file_error());
  }
  return {};
}

std::expected<void, std::error_code> replace_private_file(const std::filesystem::path& target,
                                                          const std::filesystem::path& temporary,
                                                          std::string_view bytes) {
  auto replaced = replace_file(target, temporary, bytes, {.mode = std::nullopt, .flush = true, .rename_while_open = true});
  if (replaced) return {};
  if (replaced.error().step != ReplaceStep::open) (void)win32::delete_file(temporary);
  return std::unexpected(replaced.error().error);
}

std::expected<void, std::error_code> remove_private_file(const std::filesystem::path& file) {
  auto removed = win32::delete_file(file);
  if (!removed) return std::unexpected(removed.error());
  return {};
}

}  // namespace corvane::platform
