#pragma once
// How the StudioMCP executable is started: directly, or, for a batch launcher (.bat or .cmd
// in any letter case), through the system's command interpreter, which then holds the pipes.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::bridge {

bool is_batch_file(const std::filesystem::path& path);

// The Windows command line for a batch launcher:
//   cmd.exe /e:ON /v:OFF /d /c ""<path>""
// The outer pair of quotes survives cmd's /c quote stripping, so the path stays one quoted
// word. cmd expands %...% even inside quotes and a quote or line break would end the word,
// so a path holding one of those is refused rather than let change the command.
[[nodiscard]] std::expected<std::string, std::string> batch_command_line(std::string_view path_text);

struct LaunchCommand {
  std::filesystem::path program;
  std::vector<std::string> args;
  // Windows: the program's whole command line, used as given (cmd.exe parses its own).
  std::optional<std::string> command_line;
};

// What this platform runs for `executable`, or the refusal of a batch launcher's path (see
// batch_command_line; refused on every system, so a path works the same everywhere). A batch
// launcher goes to platform::batch_interpreter(): here a shell script, run by /bin/sh with the
// path as its one argument (never parsed as shell text); on Windows cmd.exe with the command
// line above.
[[nodiscard]] std::expected<LaunchCommand, std::string> launch_command(const std::filesystem::path& executable);

}  // namespace corvane::bridge
