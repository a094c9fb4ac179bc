#include "bridge/debug_string.hpp"


#include <unicode/uchar.h>

#include "common/text.hpp"

namespace corvane::bridge {
namespace {

// Printable: everything but control, format, surrogate, private-use and unassigned
// characters and the separators other than the plain space.
bool is_printable(char32_t c) {
  if (c < 0x20) return false;
  if (c < 0x7F) return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

bool is_grapheme_extend(char32_t c) {
  return c >= 0x300 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND) != 0;
}

void append_unicode_escape(std::string& out, char32_t c) {
  constexpr std::string_view kHex = "0123456789abcdef";
  out += "\\u{";
  int shift = 20;
  while (shift > 0 && ((c >> shift) & 0xF) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 0xF]);
  out.push_back('}');
}

}  // namespace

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
