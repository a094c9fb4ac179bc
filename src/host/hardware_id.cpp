#include "host/hardware_id.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "common/text.hpp"
#include "host/identity_files.hpp"

namespace corvane::host {
namespace {

constexpr std::string_view kAllZeroGuid = "00000000-0000-0000-0000-000000000000";
constexpr std::string_view kAllFGuid = "ffffffff-ffff-ffff-ffff-ffffffffffff";

// UTF-16 to UTF-8 with every unpaired surrogate replaced by U+FFFD.
std::string utf16_to_utf8(std::u16string_view units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> normalise_machine_guid(const platform::MachineGuid& guid) {
  using Kind = platform::GuidValueKind;
  if (guid.kind != Kind::text && guid.kind != Kind::expandable_text && guid.kind != Kind::text_list) return std::nullopt;
  std::string text = utf16_to_utf8(guid.units);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  if (guid.kind == Kind::text_list) std::replace(text.begin(), text.end(), '\0', '\n');
  text = ascii_lower(trim(text));
  if (text.size() != 36 || text == kAllZeroGuid || text == kAllFGuid || !is_valid_device_id(text)) return std::nullopt;
  return text;
}

std::string sha256_hex(std::string_view bytes) {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium could not be initialised");
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  std::array<char, crypto_hash_sha256_BYTES * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  return std::string(hex.data(), digest.size() * 2);
}

std::optional<std::string> hardware_device_id(const MachineGuidSource& source) {
  const auto stored = source();
  if (!stored) return std::nullopt;
  const auto guid = normalise_machine_guid(*stored);
  if (!guid) return std::nullopt;
  return sha256_hex(std::string(kHardwareIdPrefix) + *guid);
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
