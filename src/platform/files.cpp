#include "platform/files.hpp"

#include "platform/file_io.hpp"

namespace corvane::platform {

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path) {
  auto content = read_file_bytes(path);
  if (!content) return std::unexpected(content.error().message());
  return std::move(*content);
}

}  // namespace corvane::platform
