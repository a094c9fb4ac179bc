#include "bridge/discovery/studio_mcp_candidates.hpp"

#include <array>

#include "bridge/bridge_timings.hpp"
#include "bridge/discovery/path_text.hpp"
#include "common/text.hpp"
#include "platform/files.hpp"

namespace corvane::bridge {
namespace {

constexpr std::string_view kExecutableName = "StudioMCP.exe";
constexpr std::string_view kLauncherName = "mcp.bat";
constexpr std::string_view kVersionsName = "Versions";
constexpr std::string_view kBundleExecutable = "Contents/MacOS/StudioMCP";

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

bool is_reference_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name)
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '_' && c != '(' && c != ')') return false;
  return true;
}

// Byte length of the White_Space character that starts at `at`, or 0.
std::size_t white_space_length_at(std::string_view text, std::size_t at) {
  const DecodedScalar decoded = decode_utf8(text, at);
  return decoded.valid && is_white_space(decoded.scalar) ? decoded.length : 0;
}

// The start of the last white-space-separated word of `text`.
std::size_t last_word_start(std::string_view text) {
  std::size_t start = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t space = white_space_length_at(text, at);
    at += space == 0 ? 1 : space;
    if (space != 0) start = at;
  }
  return start;
}

std::optional<std::size_t> find_ignoring_ascii_case(std::string_view text, std::string_view needle) {
  const std::string lower = ascii_lower(text);
  const auto at = lower.find(ascii_lower(needle));
  if (at == std::string::npos) return std::nullopt;
  return at;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

bool is_remark(std::string_view line) {
  if (line.size() < 3 || ascii_lower(line.substr(0, 3)) != "rem") return false;
  if (line.size() == 3) return true;
  const char c = line[3];
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The executable path cut out of one expanded launcher line, if the line names one.
std::optional<std::string> executable_in_line(std::string_view line) {
  const auto found = find_ignoring_ascii_case(line, "studiomcp.exe");
  if (!found) return std::nullopt;
  const std::size_t end = *found + std::string_view("studiomcp.exe").size();
  const std::string_view before = line.substr(0, end);

  if (const auto quote = before.rfind('"'); quote != std::string_view::npos)
    return std::string(trim(before.substr(quote + 1)));

  std::optional<std::size_t> start;
  for (std::size_t at = end >= 3 ? end - 3 : 0; end >= 3; --at) {
    if (is_ascii_letter(before[at]) && before[at + 1] == ':' && is_path_separator(before[at + 2])) {
      start = at;
      break;
    }
    if (at == 0) break;
  }
  if (!start) {
    const auto pair = before.rfind("\\\\");
    if (pair != std::string_view::npos) start = pair;
  }
  if (!start) start = last_word_start(before);

  const std::string_view path = strip_char(strip_char(trim(before.substr(*start)), '"'), '\'');
  if (path.empty()) return std::nullopt;
  return std::string(path);
}

std::optional<ResolvedStudioMcp> both(std::string path) { return ResolvedStudioMcp{path, std::move(path)}; }

std::optional<ResolvedStudioMcp> resolve_launcher(std::string_view path) {
  const auto text = read_utf8_text_file(path);
  if (!text) return std::nullopt;
  const auto named = parse_mcp_bat(*text, path_parent(path).value_or(std::string_view()));
  if (!named || !regular_file_write_time(*named) || !is_studiomcp_file_name(*named)) return std::nullopt;
  return ResolvedStudioMcp{std::string(path), *named};
}

std::optional<ResolvedStudioMcp> resolve_file(std::string_view path) {
  if (is_studiomcp_file_name(path)) return both(std::string(path));
  const auto extension = path_extension(path);
  if (extension && is_valid_utf8(*extension) &&
      (equals_ignoring_ascii_case(*extension, "bat") || equals_ignoring_ascii_case(*extension, "cmd")))
    return resolve_launcher(path);

  const auto parent = path_parent(path);
  if (!parent) return std::nullopt;
  if (std::string beside = join_path(*parent, kExecutableName); regular_file_write_time(beside))
    return both(std::move(beside));
  std::vector<std::string> folders{join_path(*parent, kVersionsName)};
  if (const auto grandparent = path_parent(*parent)) folders.push_back(join_path(*grandparent, kVersionsName));
  if (auto newest = newest_studiomcp_exe(folders)) return both(std::move(newest->path));
  return std::nullopt;
}

std::optional<ResolvedStudioMcp> resolve_folder(std::string_view folder) {
  if (std::string bundle = join_path(folder, kBundleExecutable); regular_file_write_time(bundle))
    return both(std::move(bundle));
  if (std::string exe = join_path(folder, kExecutableName); regular_file_write_time(exe)) return both(std::move(exe));
  if (const std::string launcher = join_path(folder, kLauncherName); regular_file_write_time(launcher))
    if (auto through = resolve_studio_mcp_candidate(launcher)) return through;
  const std::array<std::string, 2> folders{std::string(folder), join_path(folder, kVersionsName)};
  if (auto newest = newest_studiomcp_exe(folders)) return both(std::move(newest->path));
  return std::nullopt;
}

}  // namespace

std::optional<std::string> env_value(std::string_view name, const platform::Environment& environment) {
  if (auto value = environment.lookup(name); value && !value->empty() && is_valid_utf8(*value)) return value;
  const std::string wanted = ascii_lower(name);
  for (auto& entry : environment.entries()) {
    if (entry.name.size() != name.size() || ascii_lower(entry.name) != wanted) continue;
    // Values that are not UTF-8 text are passed over like empty ones.
    if (!entry.value.empty() && is_valid_utf8(entry.value)) return std::move(entry.value);
  }
  return std::nullopt;
}

bool is_studiomcp_file_name(std::string_view path) {
  const auto name = path_file_name(path);
  if (!name || !is_valid_utf8(*name)) return false;
  return equals_ignoring_ascii_case(*name, "studiomcp.exe") || equals_ignoring_ascii_case(*name, "studiomcp");
}

std::optional<ExecutableCandidate> newest_studiomcp_exe(std::span<const std::string> folders) {
  std::optional<ExecutableCandidate> best;
  const auto consider = [&best](std::string candidate) {
    const auto written = regular_file_write_time(candidate);
    if (written && (!best || *written > best->last_write)) best = ExecutableCandidate{std::move(candidate), *written};
  };
  for (const std::string& folder : folders) {
    if (!is_usable_path_text(folder)) continue;
    consider(join_path(folder, kExecutableName));
    const auto entries = platform::list_folder(platform::native_path(folder));
    if (!entries) continue;
    for (const std::string& entry : *entries) consider(join_path(join_path(folder, entry), kExecutableName));
  }
  return best;
}

std::string expand_path_text(std::string_view text, const platform::Environment& environment) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] == '%') {
      const auto close = text.find('%', at + 1);
      if (close != std::string_view::npos) {
        const std::string_view name = text.substr(at + 1, close - at - 1);
        if (is_reference_name(name)) {
          if (const auto value = env_value(name, environment)) {
            out += *value;
            at = close + 1;
            continue;
          }
        }
      }
    }
    out.push_back(text[at]);
    ++at;
  }
  if (out.size() >= 2 && out[0] == '~' && is_path_separator(out[1])) {
    auto home = env_value("HOME", environment);
    if (!home) home = env_value("USERPROFILE", environment);
    if (home) out = *home + "/" + out.substr(2);
  }
  return out;
}

std::optional<std::string> parse_mcp_bat(std::string_view text, std::optional<std::string_view> folder,
                                         const platform::Environment& environment) {
  std::optional<std::string> prefix;
  if (folder) {
    prefix = std::string(*folder);
    if (prefix->empty() || !is_path_separator(prefix->back())) prefix->push_back('\\');
  }
  for (const std::string_view raw : split_lines(text)) {
    const std::string_view line = trim(raw);
    if (line.empty() || line.starts_with("::") || is_remark(line)) continue;
    std::string replaced(line);
    if (prefix) {
      replace_all(replaced, "%~dp0", *prefix);
      replace_all(replaced, "%~DP0", *prefix);
    }
    if (auto found = executable_in_line(expand_path_text(replaced, environment))) return found;
  }
  return std::nullopt;
}

bool is_usable_path_text(std::string_view path) {
  return path.find('\0') == std::string_view::npos && platform::native_path(path).is_absolute();
}

std::optional<ResolvedStudioMcp> resolve_studio_mcp_candidate(std::string_view path) {
  if (!is_usable_path_text(path)) return std::nullopt;
  const auto info = platform::file_metadata(platform::native_path(path));
  if (!info) return std::nullopt;
  if (info->kind == platform::FileKind::regular) return resolve_file(path);
  if (info->kind == platform::FileKind::directory) return resolve_folder(path);
  return std::nullopt;
}

std::optional<std::int64_t> regular_file_write_time(std::string_view path) {
  if (!is_usable_path_text(path)) return std::nullopt;
  const auto info = platform::file_metadata(platform::native_path(path));
  if (!info || info->kind != platform::FileKind::regular) return std::nullopt;
  return info->last_write;
}

std::optional<std::string> read_utf8_text_file(std::string_view path) {
  if (!is_usable_path_text(path)) return std::nullopt;
  auto bytes = platform::read_regular_file(platform::native_path(path), launcher_size_limit);
  if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace corvane::bridge
