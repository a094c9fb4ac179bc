#pragma once
// Character classes as code point ranges, generated at build time from ICU (see
// tools/unicode-tables). Each table is sorted and its ranges are disjoint.
#include <span>

namespace corvane::bridge {

struct CodeRange {
  char32_t first;
  char32_t last;  // inclusive
};

// Control, format, surrogate, private-use and unassigned characters, and the separators.
std::span<const CodeRange> does_not_print_ranges();
// Characters with the Grapheme_Extend property.
std::span<const CodeRange> grapheme_extend_ranges();

// Whether `c` lies in one of the ranges.
bool in_ranges(std::span<const CodeRange> ranges, char32_t c);

}  // namespace corvane::bridge
