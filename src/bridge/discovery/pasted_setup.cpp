#include "bridge/discovery/pasted_setup.hpp"

#include <unordered_set>

#include "bridge/discovery/path_text.hpp"
#include "common/text.hpp"

namespace corvane::bridge {
namespace {

constexpr std::string_view kFence = "```";

// The candidate list: first occurrence kept, empty texts never added.
class CandidateList {
 public:
  explicit CandidateList(std::vector<std::string>& items) : items_(items) { seen_.insert(items.begin(), items.end()); }
  void add(std::string_view text) {
    if (text.empty() || !seen_.emplace(text).second) return;
    items_.emplace_back(text);
  }

 private:
  std::vector<std::string>& items_;
  std::unordered_set<std::string> seen_;
};

bool is_interpreter_word(std::string_view text) {
  const std::string lower = ascii_lower(text);
  return lower == "/c" || lower == "cmd" || lower == "cmd.exe";
}

// Without the white space at the start only.
std::string_view trim_start(std::string_view text) {
  const std::string_view trimmed = trim(text);
  if (trimmed.empty()) return trimmed;
  return text.substr(static_cast<std::size_t>(trimmed.data() - text.data()));
}

// One JSON document; a text the reader rejects (syntax, depth, number range, bad UTF-8)
// gives none.
std::optional<Json> parse_document(std::string_view text) {
  auto value = parse_json(text);
  if (!value) return std::nullopt;
  return std::move(*value);
}

}  // namespace

std::vector<std::string_view> lines_until_code_fence(std::string_view text, std::size_t skip) {
  std::vector<std::string_view> lines;
  for (const std::string_view line : split_lines(text)) {
    if (skip > 0) {
      --skip;
      continue;
    }
    if (trim_start(line).starts_with(kFence)) break;
    lines.push_back(line);
  }
  return lines;
}

void collect_command_candidates(const Json& value, std::vector<std::string>& candidates) {
  CandidateList list(candidates);
  std::vector<const Json*> pending{&value};
  while (!pending.empty()) {
    const Json& item = *pending.back();
    pending.pop_back();
    if (item.is_string()) {
      const std::string_view text = trim(item.get_ref<const std::string&>());
      if (!text.empty() && !is_interpreter_word(text)) list.add(text);
    } else if (item.is_array()) {
      for (auto it = item.rbegin(); it != item.rend(); ++it) pending.push_back(&*it);
    } else if (item.is_object()) {
      // Visited in the order args, command, then the other keys ascending: pushed reversed.
      for (auto it = item.rbegin(); it != item.rend(); ++it)
        if (it.key() != "args" && it.key() != "command") pending.push_back(&it.value());
      if (const auto command = item.find("command"); command != item.end()) pending.push_back(&*command);
      if (const auto args = item.find("args"); args != item.end()) pending.push_back(&*args);
    }
  }
}

std::vector<std::string> pasted_input_candidates(std::string_view input) {
  const std::string_view trimmed = trim(input);
  std::vector<std::string> candidates;
  if (trimmed.empty()) return candidates;

  std::string content_text;
  if (trimmed.starts_with(kFence)) {
    // Only the block's own lines: the opening fence line and all after the closing one go.
    for (const std::string_view line : lines_until_code_fence(trimmed, 1)) {
      if (!content_text.empty()) content_text.push_back('\n');
      content_text.append(line);
    }
  } else {
    content_text = std::string(trimmed);
  }
  const std::string_view content = content_text;
  const std::string_view json_text = trim(content);

  std::optional<Json> document = parse_document(json_text);
  if (!document) {
    std::string_view body = json_text;
    while (!body.empty() && body.back() == ',') body.remove_suffix(1);
    document = parse_document("{" + std::string(body) + "}");
  }
  if (document) collect_command_candidates(*document, candidates);

  CandidateList list(candidates);
  list.add(unquote(content));

  for (std::size_t at = 0;;) {
    const auto open = content.find('"', at);
    if (open == std::string_view::npos) break;
    const auto close = content.find('"', open + 1);
    if (close == std::string_view::npos) break;
    list.add(trim(content.substr(open + 1, close - open - 1)));
    at = close + 1;
  }

  if (const auto at = ascii_lower(content).find("/c "); at != std::string::npos)
    list.add(unquote(content.substr(at + 3)));
  return candidates;
}

std::expected<ResolvedStudioMcp, Error> resolve_pasted_input(std::string_view input) {
  // No path holds a NUL; a text with one would name, to the system, only what comes before it.
  if (input.find('\0') != std::string_view::npos) return std::unexpected(pasted_nothing_found());
  const std::vector<std::string> candidates = pasted_input_candidates(input);
  if (candidates.empty()) return std::unexpected(paste_setup_instead());
  for (const std::string& candidate : candidates) {
    const std::string expanded = expand_path_text(candidate);
    const std::string_view path = unquote(expanded);
    if (path.empty()) continue;
    if (auto resolved = resolve_studio_mcp_candidate(path)) return std::move(*resolved);
  }
  return std::unexpected(pasted_nothing_found());
}

}  // namespace corvane::bridge
