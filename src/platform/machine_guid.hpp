#pragma once
// The machine's GUID, as the system stores it. Judging and normalising it is portable code
// (host/hardware_id.hpp); this layer only fetches the stored value.
#include <optional>
#include <string>

namespace corvane::platform {

// The kinds a stored GUID value can have. Text values are the only usable ones; a list of
// texts arrives with its NUL separators and closing NULs still in it.
enum class GuidValueKind { text, expandable_text, text_list, other };

struct MachineGuid {
  GuidValueKind kind = GuidValueKind::other;
  std::u16string units;  // the value as UTF-16 code units, exactly as stored
};

// None when the machine keeps no GUID or it cannot be read.
std::optional<MachineGuid> read_machine_guid();

}  // namespace corvane::platform
