#include "platform/protected_data.hpp"

#include <windows.h>
#include <dpapi.h>

#include <limits>

#include "platform/win32/handles.hpp"

namespace corvane::platform {
namespace {

// Owns the output blob that DPAPI allocates.
class LocalBlob {
 public:
  LocalBlob() = default;
  LocalBlob(const LocalBlob&) = delete;
  LocalBlob& operator=(const LocalBlob&) = delete;
  ~LocalBlob() {
    if (blob.pbData != nullptr) {
      ::SecureZeroMemory(blob.pbData, blob.cbData);
      ::LocalFree(blob.pbData);
    }
  }
  DATA_BLOB blob{};
  std::string bytes() const { return std::string(reinterpret_cast<const char*>(blob.pbData), blob.cbData); }
};

DATA_BLOB input_of(std::string_view bytes) {
  return DATA_BLOB{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

}  // namespace

// Sealed for the current user on this machine, with no prompt (the program has no window to
// show one from).
std::expected<std::string, std::error_code> seal_for_user(std::string_view bytes) {
  if (bytes.size() > std::numeric_limits<DWORD>::max())
    return std::unexpected(std::make_error_code(std::errc::file_too_large));
  DATA_BLOB input = input_of(bytes);
  LocalBlob sealed;
  if (!::CryptProtectData(&input, L"corvane", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &sealed.blob))
    return std::unexpected(win32::error_code_of());
  return sealed.bytes();
}

std::optional<std::string> unseal_for_user(std::string_view sealed) {
  if (sealed.empty() || sealed.size() > std::numeric_limits<DWORD>::max()) return std::nullopt;
  DATA_BLOB input = input_of(sealed);
  LocalBlob opened;
  if (!::CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &opened.blob))
    return std::nullopt;
  return opened.bytes();
}

}  // namespace corvane::platform
