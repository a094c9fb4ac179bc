#include "platform/file_replace.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/file_io.hpp"

namespace corvane::platform {
namespace {

std::unexpected<ReplaceFailure> failed(ReplaceStep step, std::error_code error = posix::last_error()) {
  return std::unexpected(ReplaceFailure{step, error});
}

void flush_folder_of(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  const posix::Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

}  // namespace

std::expected<void, ReplaceFailure> replace_file(const std::filesystem::path& target,
                                                 const std::filesystem::path& temporary,
                                                 std::string_view bytes,
                                                 const ReplaceOptions& options) {
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (options.refuse_link ? O_NOFOLLOW : 0);
  posix::Descriptor fd(::open(temporary.c_str(), flags, static_cast<mode_t>(options.mode.value_or(0666))));
  if (!fd.valid()) return failed(ReplaceStep::open);
  // O_CREAT applies the umask, and an old temporary keeps its mode: set it on the file itself.
  if (options.mode && ::fchmod(fd.get(), static_cast<mode_t>(*options.mode)) != 0)
    return failed(ReplaceStep::set_mode);
  if (auto written = posix::write_all(fd.get(), bytes); !written) return failed(ReplaceStep::write, written.error());
  if (options.flush && ::fsync(fd.get()) != 0) return failed(ReplaceStep::flush);
  if (!options.rename_while_open && fd.close() != 0) return failed(ReplaceStep::close);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return failed(ReplaceStep::rename);
  if (options.flush_folder) flush_folder_of(target);
  return {};
}

}  // namespace corvane::platform
