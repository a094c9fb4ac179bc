#pragma once
// Paths held as text the way Windows writes them: both the backslash and the slash separate
// components, a leading "X:" is a drive, joining adds a backslash. The platform layer turns
// such a text into a path of its own system (platform/files.hpp).
#include <optional>
#include <string>
#include <string_view>

namespace corvane::bridge {

bool is_path_separator(char c);

// Appends `rest` as further components, with a backslash unless `base` is empty or already
// ends with a separator.
std::string join_path(std::string_view base, std::string_view rest);

// The last component; none for an empty path, a root ("\", "C:\", "C:") or a path whose last
// component is "..". Trailing separators and "." components are passed over.
std::optional<std::string_view> path_file_name(std::string_view path);

// The path without its last component: "a" gives "", "\a" gives "\", "C:\a" gives "C:\".
// None for an empty path and a root.
std::optional<std::string_view> path_parent(std::string_view path);

// The text after the last dot of the file name, unless that dot is the name's first
// character (".bat" has none).
std::optional<std::string_view> path_extension(std::string_view path);

// Removes every `c` at the start and every `c` at the end, none inside.
std::string_view strip_char(std::string_view text, char c);

// Trims white space, then strips double quotes, then single quotes.
std::string_view unquote(std::string_view text);

}  // namespace corvane::bridge
