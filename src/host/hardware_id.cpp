#include "host/hardware_id.hpp"

#include <algorithm>

#include "common/text.hpp"
#include "host/identity_files.hpp"
#include "platform/sha256.hpp"

namespace corvane::host {
namespace {

constexpr std::string_view kAllZeroGuid = "00000000-0000-0000-0000-000000000000";
constexpr std::string_view kAllFGuid = "ffffffff-ffff-ffff-ffff-ffffffffffff";

}  // namespace

std::optional<std::string> normalise_machine_guid(const platform::MachineGuid& guid) {
  using Kind = platform::GuidValueKind;
  if (guid.kind != Kind::text && guid.kind != Kind::expandable_text && guid.kind != Kind::text_list)
    return std::nullopt;
  std::string text = utf16_to_utf8(guid.units);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  if (guid.kind == Kind::text_list) std::replace(text.begin(), text.end(), '\0', '\n');
  text = ascii_lower(trim(text));
  if (text.size() != 36 || text == kAllZeroGuid || text == kAllFGuid || !is_valid_device_id(text)) return std::nullopt;
  return text;
}

std::optional<std::string> hardware_device_id(const MachineGuidSource& source) {
  const auto stored = source();
  if (!stored) return std::nullopt;
  const auto guid = normalise_machine_guid(*stored);
  if (!guid) return std::nullopt;
  return platform::sha256_hex(std::string(kHardwareIdPrefix) + *guid);
}

std::optional<std::string> HardwareIdCache::get() {
  std::call_once(once_, [this] { value_ = hardware_device_id(source_); });
  return value_;
}

std::optional<std::string> device_hw_id_blocking() {
  static HardwareIdCache cache(platform::read_machine_guid);
  return cache.get();
}

}  // namespace corvane::host
