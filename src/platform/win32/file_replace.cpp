#include "platform/file_replace.hpp"

#include "platform/win32/file_io.hpp"

namespace corvane::platform {

// Permission bits have no meaning here: the new file takes the folder's inherited access,
// which in the user's profile is the user's own. The temporary is opened sharing deletion,
// so that it can be renamed while still open.
std::expected<void, ReplaceFailure> replace_file(const std::filesystem::path& target, std::string_view bytes,
                                                 const ReplaceOptions& options) {
  std::filesystem::path name;
  auto created = win32::create_temporary_beside(target, name);
  if (!created) return std::unexpected(ReplaceFailure{ReplaceStep::open, created.error()});
  win32::Handle file = std::move(*created);
  const auto failed = [&name](ReplaceStep step, std::error_code error) {
    (void)win32::delete_file(name);  // the step's failure is the one to report
    return std::unexpected(ReplaceFailure{step, error});
  };
  if (auto written = win32::write_all(file.get(), bytes); !written) return failed(ReplaceStep::write, written.error());
  if (options.flush && !::FlushFileBuffers(file.get())) return failed(ReplaceStep::flush, win32::file_error());
  if (!::CloseHandle(file.release())) return failed(ReplaceStep::close, win32::file_error());
  // Write-through: the rename is on the disk when the call returns.
  const DWORD flags = MOVEFILE_REPLACE_EXISTING | (options.flush || options.flush_folder ? MOVEFILE_WRITE_THROUGH : 0);
  if (::MoveFileExW(name.c_str(), target.c_str(), flags)) return {};
  const DWORD error = ::GetLastError();
  if (win32::replace_held_target(name, target, error)) return {};
  return failed(ReplaceStep::rename, win32::file_error(error));
}

}  // namespace corvane::platform
