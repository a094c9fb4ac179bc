#include "platform/file_replace.hpp"

#include "platform/files.hpp"

namespace corvane::platform {

bool is_temporary_name_of(const std::filesystem::path& target, std::string_view name) {
  const std::string prefix = path_text(target.filename()) + ".";
  return name.size() == prefix.size() + kTemporaryRandomLength + kTemporarySuffix.size() && name.starts_with(prefix) &&
         name.ends_with(kTemporarySuffix);
}

std::vector<std::filesystem::path> leftover_temporaries_of(const std::filesystem::path& target) {
  const auto folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  const auto names = list_folder(folder);
  if (!names) return {};
  const std::string legacy = path_text(target.filename()) + std::string(kTemporarySuffix);
  std::vector<std::filesystem::path> found;
  for (const std::string& name : *names)
    if (name == legacy || is_temporary_name_of(target, name)) found.push_back(folder / native_path(name));
  return found;
}

}  // namespace corvane::platform
