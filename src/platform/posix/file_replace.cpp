#include "platform/file_replace.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/file_io.hpp"

namespace corvane::platform {
namespace {

void flush_folder_of(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  const posix::Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

}  // namespace

std::expected<void, ReplaceFailure> replace_file(const std::filesystem::path& target, std::string_view bytes,
                                                 const ReplaceOptions& options) {
  std::filesystem::path name;
  auto created = posix::create_temporary_beside(target, name);
  if (!created) return std::unexpected(ReplaceFailure{ReplaceStep::open, created.error()});
  posix::Descriptor fd(*created);
  const auto failed = [&name](ReplaceStep step, std::error_code error) {
    (void)posix::unlink_file(name);  // the step's failure is the one to report
    return std::unexpected(ReplaceFailure{step, error});
  };
  // On the file itself, whatever the umask.
  if (::fchmod(fd.get(), static_cast<mode_t>(options.mode)) != 0)
    return failed(ReplaceStep::set_mode, posix::last_error());
  if (auto written = posix::write_all(fd.get(), bytes); !written) return failed(ReplaceStep::write, written.error());
  if (options.flush && ::fsync(fd.get()) != 0) return failed(ReplaceStep::flush, posix::last_error());
  if (fd.close() != 0) return failed(ReplaceStep::close, posix::last_error());
  if (::rename(name.c_str(), target.c_str()) != 0) return failed(ReplaceStep::rename, posix::last_error());
  if (options.flush_folder) flush_folder_of(target);
  return {};
}

}  // namespace corvane::platform
