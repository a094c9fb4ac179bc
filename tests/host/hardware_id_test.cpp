// The hardware device identifier: GUID normalisation, the digest, and the once-only cache.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "host/hardware_id.hpp"
#include "host_test_support.hpp"
#include "platform/sha256.hpp"
#ifndef _WIN32
#include "platform/posix/machine_id.hpp"
#endif

namespace corvane::host {
namespace {

using platform::GuidValueKind;
using platform::MachineGuid;

// This is the normal form, lower case with dashes. Each usable spelling in these tests must reduce
// to exactly this text.
const std::string kGuid = "0123abcd-4567-89ef-0123-456789abcdef";
// sha256("corvane-hwid-1" + kGuid), computed with sha256sum.
const std::string kGuidId = "f5af18e1ac8490c89e5f006465a80ba5c62e2d9acd187396b1dfd156ee435894";

// Widens each character to one UTF-16 unit, which is correct for ASCII only.
std::u16string units(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

MachineGuid text(std::u16string value, GuidValueKind kind = GuidValueKind::text) { return {kind, std::move(value)}; }

TEST(HardwareId, Sha256KnownAnswers) {
  EXPECT_EQ(platform::sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(platform::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hardware_device_id([] { return std::optional(text(units(kGuid))); }), kGuidId);
}

TEST(HardwareId, GuidNormalisation) {
  const std::u16string guid = units(kGuid);
  const std::u16string upper = units("0123ABCD-4567-89EF-0123-456789ABCDEF");
  struct Case {
    const char* what;
    MachineGuid stored;
    bool usable;
  };
  // Usable values differ only in letter case, outer blanks, trailing NULs or a list wrapping of
  // one entry. A list of two is refused even though its entries are equal. The inner NUL and the
  // lone surrogate each replace one character, so the length stays 36 and a length check alone
  // would let them through. The all-zero and all-f values are well formed but still refused.
  const Case cases[] = {
      {"plain", text(guid), true},
      {"upper case", text(upper), true},
      {"blanks around", text(u" \t" + guid + u"\r\n"), true},
      {"Unicode blanks", text(u"\u3000" + guid + u"\u00A0"), true},
      {"trailing NULs", text(guid + u'\0' + u'\0'), true},
      {"expandable text, taken as stored", text(upper, GuidValueKind::expandable_text), true},
      {"list of one", text(guid + u'\0' + u'\0', GuidValueKind::text_list), true},
      {"list of two", text(guid + u'\0' + guid + u'\0' + u'\0', GuidValueKind::text_list), false},
      {"inner NUL in plain text", text(guid.substr(0, 10) + u'\0' + guid.substr(11)), false},
      {"other kind", text(guid, GuidValueKind::other), false},
      {"braces", text(u"{" + guid + u"}"), false},
      {"all zero", text(units("00000000-0000-0000-0000-000000000000")), false},
      {"all f", text(units("ffffffff-ffff-ffff-ffff-ffffffffffff")), false},
      {"all F", text(units("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF")), false},
      {"no dashes", text(units("0123abcd456789ef0123456789abcdef")), false},
      {"not hexadecimal", text(units("0123abcd-4567-89ef-0123-456789abcdeg")), false},
      {"unpaired surrogate", text(guid.substr(0, 35) + u'\xD800'), false},
      {"empty", text(u""), false},
  };
  for (const auto& c : cases) {
    const auto normal = normalise_machine_guid(c.stored);
    EXPECT_EQ(normal.has_value(), c.usable) << c.what;
    if (normal) {
      EXPECT_EQ(*normal, kGuid) << c.what;
    }
    // Every usable spelling must give the same id, so a machine's id does not depend on how its
    // GUID was stored.
    const auto id = hardware_device_id([&] { return std::optional(c.stored); });
    EXPECT_EQ(id, c.usable ? std::optional(kGuidId) : std::nullopt) << c.what;
  }
  EXPECT_EQ(hardware_device_id([] { return std::optional<MachineGuid>(); }), std::nullopt);
}

TEST(HardwareId, CacheDerivesOnceEvenWhenThereIsNone) {
  for (const bool present : {true, false}) {
    std::atomic<int> reads = 0;
    HardwareIdCache cache([&]() -> std::optional<MachineGuid> {
      ++reads;
      if (!present) return std::nullopt;
      return text(units(kGuid));
    });
    std::vector<std::jthread> callers;
    std::vector<std::optional<std::string>> answers(8);
    for (auto& answer : answers) callers.emplace_back([&] { answer = cache.get(); });
    callers.clear();
    EXPECT_EQ(cache.get(), present ? std::optional(kGuidId) : std::nullopt);
    for (const auto& answer : answers) EXPECT_EQ(answer, cache.get());
    EXPECT_EQ(reads, 1);
  }
}

#ifndef _WIN32  // Linux's machine id; Windows reads the registry (tests/windows)
TEST(HardwareId, MachineIdIsWrittenAsAGuid) {
  EXPECT_EQ(normalise_machine_guid(platform::posix::machine_guid_from_machine_id("0123ABCD456789ef0123456789abcdef\n")),
            kGuid);
  for (const std::string_view bad : {"", "uninitialized\n", "0123abcd456789ef0123456789abcde\n",
                                     "00000000000000000000000000000000\n", "0123abcd456789ef0123456789abcdef0\n"}) {
    EXPECT_EQ(normalise_machine_guid(platform::posix::machine_guid_from_machine_id(bad)), std::nullopt) << bad;
  }
  testing::TempDir dir;
  EXPECT_EQ(platform::posix::read_machine_guid_file(dir.path() / "machine-id"), std::nullopt);
}
#endif

}  // namespace
}  // namespace corvane::host
