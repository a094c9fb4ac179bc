#pragma once
// Semantic versions (semver.org 2.0.0): parsing and precedence.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::updater {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers; empty for a release
  std::string build;                     // ignored by precedence

  // Strict form: no leading "v", no leading zeros, no white space.
  static std::optional<SemVer> parse(std::string_view text);
};

// Precedence: build metadata is ignored, so "1.0.0+a" and "1.0.0+b" are equivalent.
std::strong_ordering compare(const SemVer& a, const SemVer& b);

}  // namespace corvane::updater
