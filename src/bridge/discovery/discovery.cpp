#include "bridge/discovery/discovery.hpp"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "bridge/bridge_timings.hpp"
#include "bridge/discovery/pasted_setup.hpp"
#include "bridge/discovery/path_text.hpp"
#include "bridge/discovery/studio_mcp_candidates.hpp"
#include "common/text.hpp"
#include "platform/files.hpp"
#include "platform/private_files.hpp"
#include "platform/run_capture.hpp"

namespace corvane::bridge {
namespace {

constexpr std::string_view kDefaultProgramFilesX86 = "C:\\Program Files (x86)";
constexpr std::string_view kDefaultProgramFiles = "C:\\Program Files";
constexpr std::string_view kLauncher = "Roblox\\mcp.bat";
constexpr std::string_view kStudioVersions = "Roblox\\Versions";
constexpr std::array<std::string_view, 3> kLauncherVersions = {"Roblox Studio Mod Manager\\Versions",
                                                               "Bloxstrap\\Versions", "Fishstrap\\Versions"};
constexpr std::array<std::string_view, 2> kUrlHandlerKeys = {
    "HKCU\\Software\\Classes\\roblox-studio\\shell\\open\\command",
    "HKLM\\Software\\Classes\\roblox-studio\\shell\\open\\command"};

// What a system program printed on standard output, as UTF-8 text; nothing when it cannot be
// started. Of a program that ran past the time limit or printed more than the output limit
// and was ended, the lines it had finished count; a last line that the end cut off may be part
// of a path, and does not.
std::optional<std::string> program_output(std::string_view program, const std::vector<std::string>& arguments,
                                          std::chrono::milliseconds limit) {
  auto run = platform::run_and_capture(program, arguments, limit, discovery_output_limit);
  if (!run) return std::nullopt;
  std::string& printed = run->standard_output;
  if (run->timed_out || run->output_full) {
    const auto last_break = printed.rfind('\n');
    printed.erase(last_break == std::string::npos ? 0 : last_break + 1);
  }
  return lossy_utf8(printed);
}

std::optional<std::string> from_saved_path(StudioBridge& bridge) {
  const auto location = bridge.saved_path_file();  // the lock is held only to copy it
  if (!location) return std::nullopt;
  const auto bytes = platform::read_private_file(*location);
  if (!bytes || valid_utf8_prefix(*bytes) != bytes->size()) return std::nullopt;
  const std::string_view text = trim(*bytes);
  if (text.empty()) return std::nullopt;
  auto found = resolve_pasted_input(text);
  if (!found) return std::nullopt;
  return std::move(found->resolved);
}

std::optional<std::string> from_running_studio(std::chrono::milliseconds limit) {
  const char* const studio_path =
      "(Get-Process -Name RobloxStudioBeta -ErrorAction SilentlyContinue | Select-Object -First 1 "
      "-ExpandProperty Path)";
  const auto output = program_output(
      "powershell.exe", {"-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-Command", studio_path}, limit);
  if (!output) return std::nullopt;
  for (const std::string_view raw : split_lines(*output)) {
    const std::string_view line = trim(raw);
    if (line.empty()) continue;
    if (auto found = resolve_studio_mcp_candidate(line)) return std::move(found->resolved);
  }
  return std::nullopt;
}

struct Roots {
  std::optional<std::string> local;  // LOCALAPPDATA; every place under it is left out when unset
  std::string program_files_x86;
  std::string program_files;
};

Roots read_roots() {
  return {env_value("LOCALAPPDATA"), env_value("ProgramFiles(x86)").value_or(std::string(kDefaultProgramFilesX86)),
          env_value("ProgramFiles").value_or(std::string(kDefaultProgramFiles))};
}

std::optional<ExecutableCandidate> newest_from_launchers(const Roots& roots) {
  std::vector<std::string> launchers;
  if (roots.local) launchers.push_back(join_path(*roots.local, kLauncher));
  launchers.push_back(join_path(roots.program_files_x86, kLauncher));
  launchers.push_back(join_path(roots.program_files, kLauncher));

  std::optional<ExecutableCandidate> best;
  for (const std::string& launcher : launchers) {
    const auto text = read_utf8_text_file(launcher);
    if (!text) continue;
    auto named = parse_mcp_bat(*text, path_parent(launcher));
    if (!named) continue;
    const auto written = regular_file_write_time(*named);
    if (!written || !is_studiomcp_file_name(*named)) continue;
    if (!best || *written > best->last_write) best = ExecutableCandidate{std::move(*named), *written};
  }
  return best;
}

std::optional<ExecutableCandidate> newest_from_version_folders(const Roots& roots) {
  std::vector<std::string> folders;
  if (roots.local) folders.push_back(join_path(*roots.local, kStudioVersions));
  folders.push_back(join_path(roots.program_files_x86, kStudioVersions));
  folders.push_back(join_path(roots.program_files, kStudioVersions));
  if (roots.local)
    for (const std::string_view versions : kLauncherVersions) folders.push_back(join_path(*roots.local, versions));
  return newest_studiomcp_exe(folders);
}

std::optional<std::string> from_installs(const Roots& roots) {
  auto launched = newest_from_launchers(roots);
  auto versioned = newest_from_version_folders(roots);
  if (launched && versioned)
    return versioned->last_write > launched->last_write ? std::move(versioned->path) : std::move(launched->path);
  if (launched) return std::move(launched->path);
  if (versioned) return std::move(versioned->path);
  return std::nullopt;
}

std::optional<std::string> from_url_handler(std::chrono::milliseconds limit) {
  for (const std::string_view key : kUrlHandlerKeys) {
    const auto output = program_output("reg.exe", {"query", std::string(key), "/ve"}, limit);
    if (!output) continue;
    for (const std::string_view line : split_lines(*output))
      if (auto found = resolve_pasted_input(line)) return std::move(found->resolved);
  }
  return std::nullopt;
}

std::string fallback_path(const Roots& roots) {
  if (!roots.local) return join_path(kStudioVersions, "StudioMCP.exe");
  return join_path(join_path(*roots.local, kStudioVersions), "StudioMCP.exe");
}

}  // namespace

std::string choose_studio_mcp_path_text(StudioBridge& bridge) {
  const auto limit = bridge.timings.discovery_helper_limit;
  if (bridge.studio_mcp_override) return path_as_text(*bridge.studio_mcp_override);
  if (auto saved = from_saved_path(bridge)) return std::move(*saved);
  if (auto running = from_running_studio(limit)) return std::move(*running);
  const Roots roots = read_roots();
  if (auto installed = from_installs(roots)) return std::move(*installed);
  if (auto handled = from_url_handler(limit)) return std::move(*handled);
  return fallback_path(roots);
}

std::filesystem::path choose_studio_mcp_executable(StudioBridge& bridge) {
  // The override is an explicit path of this system: handed on untouched.
  if (bridge.studio_mcp_override) return *bridge.studio_mcp_override;
  return platform::native_path(choose_studio_mcp_path_text(bridge));
}

}  // namespace corvane::bridge
