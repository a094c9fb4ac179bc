#include "bridge/discovery/path_text.hpp"

#include "common/text.hpp"

namespace corvane::bridge {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Bytes of the drive prefix ("C:") that no component can take, or 0.
std::size_t drive_length(std::string_view path) {
  return path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':' ? 2 : 0;
}

// Where the components start: after the drive and the root separators.
std::size_t root_length(std::string_view path) {
  std::size_t at = drive_length(path);
  while (at < path.size() && is_path_separator(path[at])) ++at;
  return at;
}

struct Component {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The last component other than "." (trailing separators skipped), if any.
std::optional<Component> last_component(std::string_view path) {
  const std::size_t root = root_length(path);
  std::size_t end = path.size();
  while (end > root) {
    while (end > root && is_path_separator(path[end - 1])) --end;
    if (end == root) break;
    std::size_t begin = end;
    while (begin > root && !is_path_separator(path[begin - 1])) --begin;
    if (path.substr(begin, end - begin) != ".") return Component{begin, end};
    end = begin;
  }
  return std::nullopt;
}

}  // namespace

bool is_path_separator(char c) { return c == '\\' || c == '/'; }

std::string join_path(std::string_view base, std::string_view rest) {
  std::string out(base);
  if (!out.empty() && !is_path_separator(out.back())) out.push_back('\\');
  out.append(rest);
  return out;
}

std::optional<std::string_view> path_file_name(std::string_view path) {
  const auto last = last_component(path);
  if (!last) return std::nullopt;
  const std::string_view name = path.substr(last->begin, last->end - last->begin);
  if (name == "..") return std::nullopt;
  return name;
}

std::optional<std::string_view> path_parent(std::string_view path) {
  const auto last = last_component(path);
  if (!last) return std::nullopt;
  const std::size_t root = root_length(path);
  std::size_t end = last->begin;
  while (end > root && is_path_separator(path[end - 1])) --end;
  return path.substr(0, end);
}

std::optional<std::string_view> path_extension(std::string_view path) {
  const auto name = path_file_name(path);
  if (!name) return std::nullopt;
  const auto dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name->substr(dot + 1);
}

std::string_view strip_char(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

std::string_view unquote(std::string_view text) { return strip_char(strip_char(trim(text), '"'), '\''); }

}  // namespace corvane::bridge
