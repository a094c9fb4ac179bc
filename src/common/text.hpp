#pragma once
// Text helpers on UTF-8. Every text the program keeps is valid UTF-8; bytes from outside
// (pipes, files) pass through lossy_utf8 first.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// True for the characters with the Unicode White_Space property.
bool is_white_space(char32_t c);

// Removes White_Space characters from both ends. Works on scalar values, not bytes, so a
// text ending in a multi-byte character keeps it. Invalid bytes count as non-space.
std::string_view trim(std::string_view text);

// One scalar value decoded from the UTF-8 at `at` (before the end of `bytes`). An invalid
// sequence gives U+FFFD with `valid` false, and its length is that of the maximal invalid
// subpart (as WHATWG and Rust's lossy decoding count it), so decoding goes on after it.
struct DecodedScalar {
  char32_t scalar;
  std::size_t length;  // bytes consumed, at least 1
  bool valid;
};
DecodedScalar decode_utf8(std::string_view bytes, std::size_t at);

// Appends the UTF-8 encoding of one Unicode scalar value (surrogates are not scalars).
void append_utf8(std::string& out, char32_t c);

// Decodes bytes as UTF-8, replacing each maximal invalid subsequence with U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Number of Unicode scalar values in valid UTF-8 text.
std::size_t count_scalars(std::string_view utf8);

// The first `count` scalar values of valid UTF-8 text (all of it when shorter).
std::string_view first_scalars(std::string_view utf8, std::size_t count);

// Byte length of the longest prefix of `bytes` that is valid UTF-8.
std::size_t valid_utf8_prefix(std::string_view bytes);

// True when all of `bytes` is valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

// The lines of a text: each ends at a line feed, and a carriage return just before the feed
// belongs to the break (any other carriage return stays in its line). A text that ends with a
// feed has no empty last line; an empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view text);

// UTF-16 code units as UTF-8, each unpaired surrogate becoming U+FFFD.
std::string utf16_to_utf8(std::u16string_view units);

// UTF-8 as UTF-16 code units, each maximal invalid subsequence becoming U+FFFD.
std::u16string utf8_to_utf16(std::string_view bytes);

// Lower-cases ASCII letters only.
std::string ascii_lower(std::string_view text);

}  // namespace corvane
