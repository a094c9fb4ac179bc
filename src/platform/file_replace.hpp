#pragma once
// Replacing a file's content in one step: the bytes go to a new temporary file beside the
// target, which is then renamed over it. A reader sees the old content or the new, never a
// mix; on failure the temporary is gone again and the target keeps its old content.
//
// Every temporary of this program follows one rule: the target's name, a dot, six random
// characters and ".tmp", created exclusively, so that nothing already there (a link least of
// all) is ever opened and concurrent writers never share one.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace corvane::platform {

inline constexpr std::string_view kTemporarySuffix = ".tmp";
inline constexpr std::size_t kTemporaryRandomLength = 6;

// Whether `name`, a file name in `target`'s folder, has the form of one of its temporaries.
bool is_temporary_name_of(const std::filesystem::path& target, std::string_view name);

// What writers of `target` may have left in its folder: the entries named as its temporaries,
// and the one shared "<target>.tmp" of earlier versions. Empty when the folder cannot be listed.
std::vector<std::filesystem::path> leftover_temporaries_of(const std::filesystem::path& target);

struct ReplaceOptions {
  unsigned mode = 0600;       // permission bits of the new file, whatever the umask
  bool flush = false;         // the content reaches the disk before the rename
  bool flush_folder = false;  // and the rename itself, once done (a failure there is ignored)
};

// The step that failed: open means nothing was created.
enum class ReplaceStep { open, set_mode, write, flush, close, rename };

struct ReplaceFailure {
  ReplaceStep step;
  std::error_code error;
};

[[nodiscard]] std::expected<void, ReplaceFailure> replace_file(const std::filesystem::path& target,
                                                               std::string_view bytes,
                                                               const ReplaceOptions& options = {});

}  // namespace corvane::platform
