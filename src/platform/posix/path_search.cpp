// The PATH search of a program named without a folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/process.hpp"

namespace corvane::platform {

std::optional<std::filesystem::path> find_on_path(const std::string& name) {
  const char* path_env = std::getenv("PATH");
  const std::string_view folders = path_env ? path_env : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = folders.find(':', start);
    const std::string_view folder =
        folders.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const std::filesystem::path candidate =
        folder.empty() ? std::filesystem::path(name) : std::filesystem::path(folder) / name;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (end == std::string_view::npos) return std::nullopt;
    start = end + 1;
  }
}

}  // namespace corvane::platform
