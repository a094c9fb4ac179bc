#include "platform/file_replace.hpp"

#include "platform/win32/file_io.hpp"

namespace corvane::platform {
namespace {

std::unexpected<ReplaceFailure> failed(ReplaceStep step, std::error_code error = win32::file_error()) {
  return std::unexpected(ReplaceFailure{step, error});
}

bool is_link(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

// Permission bits have no meaning here: the new file takes the folder's inherited access,
// which in the user's profile is the user's own. The temporary is opened sharing deletion,
// so that it can be renamed while still open.
std::expected<void, ReplaceFailure> replace_file(const std::filesystem::path& target,
                                                 const std::filesystem::path& temporary, std::string_view bytes,
                                                 const ReplaceOptions& options) {
  const DWORD link_flag = options.refuse_link ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
  if (options.refuse_link && is_link(::GetFileAttributesW(temporary.c_str())))
    return failed(ReplaceStep::open, std::make_error_code(std::errc::too_many_symbolic_link_levels));
  win32::Handle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, win32::kShareAll, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL | link_flag, nullptr));
  if (!file.valid()) return failed(ReplaceStep::open);
  if (options.refuse_link) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info) || is_link(info.dwFileAttributes))
      return failed(ReplaceStep::open, std::make_error_code(std::errc::too_many_symbolic_link_levels));
  }
  if (auto written = win32::write_all(file.get(), bytes); !written) return failed(ReplaceStep::write, written.error());
  if (options.flush && !::FlushFileBuffers(file.get())) return failed(ReplaceStep::flush);
  if (!options.rename_while_open) {
    if (!::CloseHandle(file.release())) return failed(ReplaceStep::close);
  }
  // Write-through: the rename is on the disk when the call returns.
  const DWORD flags = MOVEFILE_REPLACE_EXISTING | (options.flush || options.flush_folder ? MOVEFILE_WRITE_THROUGH : 0);
  if (::MoveFileExW(temporary.c_str(), target.c_str(), flags)) return {};
  const DWORD error = ::GetLastError();
  // The new content is complete (and flushed when asked), so our own handle may go first.
  if (file.valid()) ::CloseHandle(file.release());
  if (win32::replace_held_target(temporary, target, error)) return {};
  return failed(ReplaceStep::rename, win32::file_error(error));
}

}  // namespace corvane::platform
