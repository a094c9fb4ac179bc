#include "platform/known_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix/xdg_data_folder.hpp"

namespace corvane::platform {
namespace posix {

std::optional<std::filesystem::path> xdg_data_folder(const std::optional<std::string>& xdg_data_home,
                                                     const std::optional<std::string>& home) {
  if (xdg_data_home && !xdg_data_home->empty() && xdg_data_home->front() == '/')
    return std::filesystem::path(*xdg_data_home);
  if (home && !home->empty() && home->front() == '/') return std::filesystem::path(*home) / ".local" / "share";
  return std::nullopt;
}

}  // namespace posix

namespace {

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// $HOME, else the home folder of the user's account entry.
std::optional<std::string> home_folder() {
  if (auto home = env("HOME"); home && !home->empty()) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr)
    return std::nullopt;
  return std::string(found->pw_dir);
}

}  // namespace

std::optional<std::filesystem::path> user_data_folder() {
  return posix::xdg_data_folder(env("XDG_DATA_HOME"), home_folder());
}

}  // namespace corvane::platform
