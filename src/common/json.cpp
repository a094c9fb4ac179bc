#include "common/json.hpp"

#include <cstring>

namespace corvane {
namespace {

JsonError error_of(JsonError::Kind kind, std::string_view text) { return JsonError{kind, escaped_for_display(text)}; }

}  // namespace

std::string to_json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

bool starts_with_byte_order_mark(std::string_view text) { return text.starts_with("\xEF\xBB\xBF"); }

std::size_t json_nesting_depth(std::string_view text, std::size_t stop) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end) {
    const char c = *at++;
    if (c == '"') {
      // Skip the string: up to the next quote that no backslash escapes.
      while (at < end) {
        const char* stop_at = static_cast<const char*>(std::memchr(at, '"', static_cast<std::size_t>(end - at)));
        if (stop_at == nullptr) return deepest;
        const char* back = stop_at;
        while (back > at && back[-1] == '\\') --back;
        at = stop_at + 1;
        if ((stop_at - back) % 2 == 0) break;
      }
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) {
        deepest = depth;
        if (deepest >= stop) return deepest;
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

std::expected<Json, JsonError> parse_json(std::string_view text) {
  // The library's reader takes a NUL byte for the end of its input and would accept whatever
  // follows one. No JSON text holds a NUL (inside a string it must be escaped), so the whole
  // text is refused.
  if (text.find('\0') != std::string_view::npos)
    return std::unexpected(JsonError{JsonError::Kind::syntax, "the text holds a NUL byte"});
  if (starts_with_byte_order_mark(text))
    return std::unexpected(JsonError{JsonError::Kind::syntax, "the text begins with a byte-order mark"});
  if (json_nesting_depth(text) > json_depth_limit) {
    return std::unexpected(JsonError{JsonError::Kind::too_deep, "the JSON is nested more than " +
                                                                    std::to_string(json_depth_limit) + " levels deep"});
  }
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::out_of_range& error) {  // 1e999
    return std::unexpected(error_of(JsonError::Kind::out_of_range, error.what()));
  } catch (const Json::exception& error) {
    return std::unexpected(error_of(JsonError::Kind::syntax, error.what()));
  }
}

std::string escaped_for_display(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 0x20 && byte < 0x7F) {
      out.push_back(ch);
    } else {
      out += "\\x";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
  return out;
}

}  // namespace corvane
