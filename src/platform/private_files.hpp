#pragma once
// Small files that only the current user may read: folders are made 0700 and files 0600,
// whatever the umask. Each call reads or writes one file whole.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace corvane::platform {

// The whole file as bytes; std::errc::no_such_file_or_directory when it does not exist.
std::expected<std::string, std::error_code> read_private_file(const std::filesystem::path& file);

// Creates `folder` and its missing parents, each one made here with mode 0700.
std::expected<void, std::error_code> create_private_folder(const std::filesystem::path& folder);

// Replaces `target` in one step: the bytes go to `temporary` (created or emptied, mode 0600),
// are flushed to disk, and `temporary` is renamed over `target` while still open. On failure
// the temporary file is removed again and `target` is left as it was.
std::expected<void, std::error_code> replace_private_file(const std::filesystem::path& target,
                                                          const std::filesystem::path& temporary,
                                                          std::string_view bytes);

// Removes a file (never a folder). A file that does not exist counts as removed.
std::expected<void, std::error_code> remove_private_file(const std::filesystem::path& file);

}  // namespace corvane::platform
