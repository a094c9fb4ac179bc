#pragma once
// A text written the way a developer's debug output shows a string: in double quotes, with
// escapes for quotes, backslashes, \t \r \n \0, and \u{hex} for unprintable and combining
// characters. Used where a text from outside is quoted inside an error sentence.
#include <string>
#include <string_view>

namespace corvane::bridge {

// Invalid UTF-8 in `text` is read as U+FFFD first.
std::string debug_string(std::string_view text);

}  // namespace corvane::bridge
