#include "shell/updater/semver.hpp"

#include <algorithm>
#include <charconv>

namespace corvane::updater {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }

bool all_digits(std::string_view text) { return std::ranges::all_of(text, is_digit); }

// A numeric part: digits only, no leading zero unless it is "0", and it must fit.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (text.empty() || !all_digits(text) || (text.size() > 1 && text.front() == '0')) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

bool valid_identifiers(std::string_view text, bool numeric_without_leading_zero) {
  for (const std::string_view part : split_dots(text)) {
    if (part.empty() || !std::ranges::all_of(part, is_identifier_char)) return false;
    if (numeric_without_leading_zero && all_digits(part) && !parse_number(part)) return false;
  }
  return true;
}

}  // namespace

std::optional<SemVer> SemVer::parse(std::string_view text) {
  SemVer version;
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    const std::string_view build = text.substr(plus + 1);
    if (!valid_identifiers(build, false)) return std::nullopt;
    version.build = std::string(build);
    text = text.substr(0, plus);
  }
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    const std::string_view pre = text.substr(dash + 1);
    if (!valid_identifiers(pre, true)) return std::nullopt;
    for (const std::string_view part : split_dots(pre)) version.pre_release.emplace_back(part);
    text = text.substr(0, dash);
  }
  const std::vector<std::string_view> core = split_dots(text);
  if (core.size() != 3) return std::nullopt;
  const auto major = parse_number(core[0]);
  const auto minor = parse_number(core[1]);
  const auto patch = parse_number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

namespace {

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_numeric = all_digits(a);
  const bool b_numeric = all_digits(b);
  if (a_numeric && b_numeric) {
    // Valid numeric identifiers have no leading zeros, so length orders them first.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::strong_ordering compare(const SemVer& a, const SemVer& b) {
  if (const auto c = a.major <=> b.major; c != 0) return c;
  if (const auto c = a.minor <=> b.minor; c != 0) return c;
  if (const auto c = a.patch <=> b.patch; c != 0) return c;
  // A pre-release comes before its release.
  if (a.pre_release.empty() && b.pre_release.empty()) return std::strong_ordering::equal;
  if (a.pre_release.empty()) return std::strong_ordering::greater;
  if (b.pre_release.empty()) return std::strong_ordering::less;
  const std::size_t shared = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < shared; ++i) {
    if (const auto c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) return c;
  }
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace corvane::updater
