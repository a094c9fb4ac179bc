#pragma once
// Replacing a file's content in one step: the bytes go to a temporary file beside the target
// (created, or emptied when it exists), which is then renamed over the target. A reader sees
// the old content or the new, never a mix; on failure the target keeps its old content and
// the temporary file stays where it is (the caller decides whether it goes).
#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace corvane::platform {

struct ReplaceOptions {
  // Permission bits of the new file, set whatever the umask or an old temporary file's mode.
  // Without them a new temporary gets 0666 & ~umask and an old one keeps its mode.
  std::optional<unsigned> mode;
  bool flush = false;              // the content reaches the disk before the rename
  bool flush_folder = false;       // and the rename itself, once done (a failure there is ignored)
  bool refuse_link = false;        // a link at the temporary's name fails the open, never followed
  bool rename_while_open = false;  // rename first, then close (the close's outcome is not seen)
};

// The step that failed: open means nothing was created or emptied.
enum class ReplaceStep { open, set_mode, write, flush, close, rename };

struct ReplaceFailure {
  ReplaceStep step;
  std::error_code error;
};

std::expected<void, ReplaceFailure> replace_file(const std::filesystem::path& target,
                                                 const std::filesystem::path& temporary,
                                                 std::string_view bytes,
                                                 const ReplaceOptions& options = {});

}  // namespace corvane::platform
