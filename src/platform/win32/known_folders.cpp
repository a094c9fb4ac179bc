#include "platform/known_folders.hpp"

#include <shlobj.h>

#include "platform/win32/handles.hpp"

namespace corvane::platform {

// The roaming application-data folder, asked of the shell (never taken from %APPDATA%).
std::optional<std::filesystem::path> user_data_folder() {
  wchar_t* folder = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder);
  std::optional<std::filesystem::path> out;
  if (SUCCEEDED(result) && folder != nullptr && folder[0] != L'\0') out = std::filesystem::path(folder);
  ::CoTaskMemFree(folder);
  return out;
}

}  // namespace corvane::platform
