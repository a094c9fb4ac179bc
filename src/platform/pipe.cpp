// What a pipe end does the same way on every system, on top of its system calls.
#include "platform/pipe.hpp"

#include <utility>

namespace corvane::platform {

std::expected<void, std::string> PipeEnd::write_all(std::span<const char> bytes) {
  while (!bytes.empty()) {
    auto written = write_some(bytes);
    if (!written) return std::unexpected(std::move(written.error()));
    bytes = bytes.subspan(*written);
  }
  return {};
}

}  // namespace corvane::platform
