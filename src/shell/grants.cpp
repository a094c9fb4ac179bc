#include "shell/grants.hpp"

#include <algorithm>

#include "host/second_launch.hpp"

namespace corvane::shell {

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative match with backtracking to the last '*'.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::expected<void, std::string> check_caller(const Caller& caller, std::string_view own_origin) {
  if (caller.window_label != "main" || !caller.top_frame || caller.origin != own_origin || !caller.key_matches)
    return std::unexpected(std::string("The command was refused: it did not come from the program's own page"));
  return {};
}

bool is_granted(const GrantTable& table, std::string_view command, std::string_view window_label, bool local_page) {
  if (table.local_only && !local_page) return false;
  if (!glob_match(table.window, window_label)) return false;
  return std::binary_search(table.commands.begin(), table.commands.end(), command);
}

std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " is not allowed for this window";
}

std::expected<std::string, std::string> check_external_url(const GrantTable& table, std::string_view url) {
  const auto refused = [&] { return std::unexpected("Not allowed to open " + std::string(url)); };
  const auto scheme = host::url_scheme(url);
  if (!scheme) return refused();
  std::string normal = *scheme + std::string(url.substr(scheme->size()));
  if (*scheme == "http" || *scheme == "https") {
    const std::string_view rest = std::string_view(normal).substr(scheme->size() + 1);
    if (!rest.starts_with("//") || rest.size() == 2 || rest[2] == '/' || rest[2] == '?' || rest[2] == '#')
      return refused();
  }
  const bool allowed = std::any_of(table.opener_allowed_urls.begin(), table.opener_allowed_urls.end(),
                                   [&](std::string_view pattern) { return glob_match(pattern, normal); });
  if (!allowed) return refused();
  return normal;
}

}  // namespace corvane::shell
