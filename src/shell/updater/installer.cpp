#include "shell/updater/installer.hpp"

#include <cstring>

#include "platform/file_replace.hpp"
#include "platform/files.hpp"

namespace corvane::updater {
namespace {

std::unexpected<std::string> failure(const std::string& what, int error) {
  return std::unexpected("Could not install the update: " + what + " (" + std::strerror(error) + ")");
}

const char* step_text(platform::ReplaceStep step) {
  using Step = platform::ReplaceStep;
  switch (step) {
    case Step::open: return "cannot write beside the program";
    case Step::set_mode: return "cannot set permissions";
    case Step::write:
    case Step::close: return "cannot write the new program";
    case Step::flush: return "cannot flush the new program";
    case Step::rename: return "cannot replace the program";
  }
  return "cannot replace the program";
}

// Writes a temporary beside the program, flushes it and renames it over the program.
[[nodiscard]] std::expected<void, std::string> write_and_swap(const std::filesystem::path& program,
                                                              std::span<const std::uint8_t> bytes) {
  std::error_code error;
  const auto old_status = std::filesystem::status(program, error);
  if (error) return failure("the program file cannot be read", error.value());
  // The new program keeps the old one's permissions (its executable bits above all).
  const platform::ReplaceOptions options{
      .mode = static_cast<unsigned>(old_status.permissions() & std::filesystem::perms::mask),
      .flush = true,
      .flush_folder = true,
  };
  const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto replaced = platform::replace_file(program, content, options);
  if (!replaced) return failure(step_text(replaced.error().step), replaced.error().error.value());
  return {};
}

}  // namespace

std::expected<void, std::string> replace_program(const std::filesystem::path& program,
                                                 std::span<const std::uint8_t> bytes) {
  // A link to the program is followed, so the file itself is replaced, not the link.
  std::error_code error;
  const std::filesystem::path target = std::filesystem::canonical(program, error);
  if (error) return failure("the program file cannot be found", error.value());
  return write_and_swap(target, bytes);
}

}  // namespace corvane::updater
