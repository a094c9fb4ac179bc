#pragma once
// Files and folders. Paths held as text keep Windows separators (a backslash, and a slash
// also counts); native_path turns such a text into a path of this system.
//
// Every function reads or changes the disk anew; nothing is cached. A path holding a NUL
// names nothing. Errors carry the system's
// text, for diagnostics only: callers answer with their own sentences.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

// A path text as a path of this system. Here a backslash is read as a separator; on Windows
// the UTF-8 text becomes UTF-16.
std::filesystem::path native_path(std::string_view text);

// A path of this system as text: its bytes here, UTF-8 on Windows (an unpaired surrogate
// becomes U+FFFD).
std::string path_text(const std::filesystem::path& path);

enum class FileKind { regular, directory, other };

struct FileMetadata {
  FileKind kind = FileKind::other;  // of the file that links lead to
  // Last write as a Windows file time: 100-nanosecond intervals since 1601-01-01 UTC,
  // compared as a signed number.
  std::int64_t last_write = 0;
};

// Metadata with links followed; nullopt when it cannot be read (missing, dangling link,
// no access).
std::optional<FileMetadata> file_metadata(const std::filesystem::path& path);

// The names of a folder's entries in the order the system lists them, without "." and "..".
// nullopt when the folder cannot be opened; an error part-way ends the list where it is.
std::optional<std::vector<std::string>> list_folder(const std::filesystem::path& path);

// The whole content of a file as bytes.
[[nodiscard]] std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path);

// The content of a file from outside (a launcher, a file of an install): only when the path,
// links followed, names a regular file of at most `limit` bytes. Opened without blocking, so
// a FIFO or device there fails at once instead of hanging the reader.
[[nodiscard]] std::expected<std::string, std::string> read_regular_file(const std::filesystem::path& path,
                                                                        std::size_t limit);

// Creates the folder and its missing ancestors; an existing folder is fine.
[[nodiscard]] std::expected<void, std::string> create_folders(const std::filesystem::path& path);

enum class Removal { removed, not_found };

// Removes one file (never a folder). A missing file is not an error but its own outcome.
[[nodiscard]] std::expected<Removal, std::string> remove_file(const std::filesystem::path& path);

}  // namespace corvane::platform
