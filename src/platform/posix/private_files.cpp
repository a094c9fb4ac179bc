#include "platform/private_files.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "platform/file_replace.hpp"
#include "platform/posix/file_io.hpp"

namespace corvane::platform {

std::expected<std::string, std::error_code> read_private_file(const std::filesystem::path& file) {
  return posix::read_file(file);
}

std::expected<void, std::error_code> create_private_folder(const std::filesystem::path& folder) {
  // Walk down from the first missing component so that every folder made here gets 0700.
  std::vector<std::filesystem::path> missing;
  for (auto at = folder; !at.empty(); at = at.parent_path()) {
    struct stat info{};
    if (::stat(at.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::not_a_directory));
      break;
    }
    if (errno != ENOENT) return std::unexpected(posix::last_error());
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0) {
      if (errno != EEXIST) return std::unexpected(posix::last_error());
      continue;  // made meanwhile by someone else: leave its mode alone
    }
    if (::chmod(it->c_str(), 0700) != 0) return std::unexpected(posix::last_error());
  }
  return {};
}

std::expected<void, std::error_code> replace_private_file(const std::filesystem::path& target,
                                                          const std::filesystem::path& temporary,
                                                          std::string_view bytes) {
  // Flushed before the rename, so the close that follows it cannot lose the data.
  auto replaced = replace_file(target, temporary, bytes, {.mode = 0600, .flush = true, .rename_while_open = true});
  if (replaced) return {};
  // Past the open the name still belongs to the file opened there, as the rename did not happen.
  if (replaced.error().step != ReplaceStep::open) (void)posix::unlink_file(temporary);
  return std::unexpected(replaced.error().error);
}

std::expected<void, std::error_code> remove_private_file(const std::filesystem::path& file) {
  auto removed = posix::unlink_file(file);
  if (!removed) return std::unexpected(removed.error());
  return {};
}

}  // namespace corvane::platform
