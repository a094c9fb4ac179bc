#include "platform/machine_guid.hpp"

#include <algorithm>
#include <string>

#include "common/text.hpp"
#include "platform/posix/machine_id.hpp"
#include "platform/private_files.hpp"

namespace corvane::platform {
namespace posix {
namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

MachineGuid machine_guid_from_machine_id(std::string_view content) {
  std::string text(content);
  const auto id = trim(content);
  if (id.size() == 32 && std::all_of(id.begin(), id.end(), is_hex_digit)) {
    text = std::string(id.substr(0, 8)) + '-' + std::string(id.substr(8, 4)) + '-' + std::string(id.substr(12, 4)) +
           '-' + std::string(id.substr(16, 4)) + '-' + std::string(id.substr(20));
  }
  // The file is ASCII; any other byte becomes a unit of its own and fails the GUID rule later.
  MachineGuid guid{GuidValueKind::text, {}};
  guid.units.reserve(text.size());
  for (const char c : text) guid.units.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return guid;
}

std::optional<MachineGuid> read_machine_guid_file(const std::filesystem::path& file) {
  auto content = read_private_file(file);
  if (!content) return std::nullopt;
  return machine_guid_from_machine_id(*content);
}

}  // namespace posix

std::optional<MachineGuid> read_machine_guid() { return posix::read_machine_guid_file(posix::kMachineIdFile); }

}  // namespace corvane::platform
