#include "bridge/debug_string.hpp"

#include <algorithm>

#include "bridge/unicode_tables.hpp"
#include "common/text.hpp"

namespace corvane::bridge {
namespace {

// Printable: everything but control, format, surrogate, private-use and unassigned
// characters and the separators other than the plain space.
bool is_printable(char32_t c) {
  if (c < 0x20) return false;
  if (c < 0x7F) return true;
  return !in_ranges(does_not_print_ranges(), c);
}

bool is_grapheme_extend(char32_t c) { return c >= 0x300 && in_ranges(grapheme_extend_ranges(), c); }

void append_unicode_escape(std::string& out, char32_t c) {
  constexpr std::string_view kHex = "0123456789abcdef";
  out += "\\u{";
  int shift = 20;
  while (shift > 0 && ((c >> shift) & 0xF) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 0xF]);
  out.push_back('}');
}

}  // namespace

bool in_ranges(std::span<const CodeRange> ranges, char32_t c) {
  const auto after = std::upper_bound(ranges.begin(), ranges.end(), c,
                                      [](char32_t value, const CodeRange& range) { return value < range.first; });
  return after != ranges.begin() && c <= std::prev(after)->last;
}

std::string debug_string(std::string_view text) {
  const std::string utf8 = lossy_utf8(text);
  std::string out;
  out.reserve(utf8.size() + 2);
  out.push_back('"');
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t start = at;
    const DecodedScalar decoded = decode_utf8(utf8, at);  // valid: the text went through lossy_utf8
    const char32_t c = decoded.scalar;
    at += decoded.length;
    switch (c) {
      case U'\0': out += "\\0"; continue;
      case U'\t': out += "\\t"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\\': out += "\\\\"; continue;
      case U'"': out += "\\\""; continue;
      default: break;
    }
    if (!is_grapheme_extend(c) && is_printable(c)) {
      out.append(utf8, start, at - start);
    } else {
      append_unicode_escape(out, c);
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace corvane::bridge
