#include "platform/file_replace.hpp"

#include "platform/files.hpp"

namespace corvane::platform {

bool is_temporary_name_of(const std::filesystem::path& target, std::string_view name) {
  const std::string prefix = path_text(target.filename()) + ".";
  return name.size() == prefix.size() + kTemporaryRandomLength + kTemporarySuffix.size() &&
         name.starts_with(prefix) && name.ends_with(kTemporarySuffix);
}

}  // namespace corvane::platform
