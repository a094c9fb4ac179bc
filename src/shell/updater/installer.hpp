#pragma once
// Replaces the program file with a new one in a single step: the new bytes go to a new
// temporary beside it (platform/file_replace.hpp), are flushed to disk and renamed over the
// program. On any failure the old program is left as it was and the temporary is removed.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace corvane::updater {

[[nodiscard]] std::expected<void, std::string> replace_program(const std::filesystem::path& program,
                                                               std::span<const std::uint8_t> bytes);

}  // namespace corvane::updater
