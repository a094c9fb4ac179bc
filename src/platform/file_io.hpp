#pragma once
// The file primitives that each system's code (posix/, win32/) brings for the portable code
// of this folder.
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace corvane::platform {

// The whole content of a file as bytes.
[[nodiscard]] std::expected<std::string, std::error_code> read_file_bytes(const std::filesystem::path& path);

}  // namespace corvane::platform
