#pragma once
// On Linux the machine GUID comes from the machine id (32 hexadecimal digits, systemd's
// /etc/machine-id), written in the usual 8-4-4-4-12 GUID form.
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/machine_guid.hpp"

namespace corvane::platform::posix {

inline constexpr const char* kMachineIdFile = "/etc/machine-id";

// Content of the machine-id file as a GUID text value. Content that is not one 32-digit id
// passes through as it is, so that the portable rules reject it.
MachineGuid machine_guid_from_machine_id(std::string_view content);

std::optional<MachineGuid> read_machine_guid_file(const std::filesystem::path& file);

}  // namespace corvane::platform::posix
