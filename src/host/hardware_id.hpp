#pragma once
// The hardware device identifier: SHA-256 of a fixed prefix and the machine GUID, as 64
// lower-case hexadecimal digits. Derived at most once per process; none when the machine
// has no usable GUID.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/machine_guid.hpp"

namespace corvane::host {

// Names the product and the version of the derivation; hashed ahead of the GUID. Changing it
// changes every machine's identifier.
inline constexpr std::string_view kHardwareIdPrefix = "corvane-hwid-1";
static_assert(kHardwareIdPrefix.size() == 14);

// The stored GUID value as 36 lower-case characters, or none when it is unusable (wrong kind,
// wrong shape, or one of the all-zero and all-f placeholders).
std::optional<std::string> normalise_machine_guid(const platform::MachineGuid& guid);

using MachineGuidSource = std::function<std::optional<platform::MachineGuid>()>;

std::optional<std::string> hardware_device_id(const MachineGuidSource& source);

// A once-only slot: the first caller derives, concurrent first callers wait for it, and an
// absent result is kept as well, so a failed derivation is not retried.
class HardwareIdCache {
 public:
  explicit HardwareIdCache(MachineGuidSource source) : source_(std::move(source)) {}
  std::optional<std::string> get();

 private:
  MachineGuidSource source_;
  std::once_flag once_;
  std::optional<std::string> value_;
};

// The blocking step of `device_hw_id`: the process-wide cache over the system's GUID.
std::optional<std::string> device_hw_id_blocking();

}  // namespace corvane::host
