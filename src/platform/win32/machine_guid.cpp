#include "platform/machine_guid.hpp"

#include <cstring>
#include <vector>

#include "platform/win32/handles.hpp"

namespace corvane::platform {

// HKLM\SOFTWARE\Microsoft\Cryptography, value MachineGuid, in the 64-bit view of the
// registry, with its type and its units exactly as stored (expandable text not expanded).
std::optional<MachineGuid> read_machine_guid() {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0, KEY_READ | KEY_WOW64_64KEY, &key) !=
      ERROR_SUCCESS)
    return std::nullopt;
  std::vector<BYTE> buffer(2048);
  DWORD type = REG_NONE;
  LSTATUS status;
  for (;;) {
    DWORD size = static_cast<DWORD>(buffer.size());
    status = ::RegQueryValueExW(key, L"MachineGuid", nullptr, &type, buffer.data(), &size);
    if (status == ERROR_MORE_DATA) {
      buffer.resize(std::max<std::size_t>(size, buffer.size() * 2));
      continue;
    }
    buffer.resize(size);
    break;
  }
  ::RegCloseKey(key);
  if (status != ERROR_SUCCESS) return std::nullopt;
  MachineGuid guid;
  switch (type) {
    case REG_SZ: guid.kind = GuidValueKind::text; break;
    case REG_EXPAND_SZ: guid.kind = GuidValueKind::expandable_text; break;
    case REG_MULTI_SZ: guid.kind = GuidValueKind::text_list; break;
    default: guid.kind = GuidValueKind::other; break;
  }
  guid.units.resize(buffer.size() / sizeof(char16_t));
  std::memcpy(guid.units.data(), buffer.data(), guid.units.size() * sizeof(char16_t));
  return guid;
}

}  // namespace corvane::platform
