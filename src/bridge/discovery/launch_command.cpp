#include "bridge/discovery/launch_command.hpp"

#include "common/text.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"

namespace corvane::bridge {

bool is_batch_file(const std::filesystem::path& path) {
  const std::string extension = ascii_lower(platform::path_text(path.extension()));
  return extension == ".bat" || extension == ".cmd";
}

std::expected<std::string, std::string> batch_command_line(std::string_view path_text) {
  if (path_text.find_first_of("\"%\r\n") != std::string_view::npos) {
    return std::unexpected(std::string("the path holds a character that the command interpreter acts on"));
  }
  std::string line = "cmd.exe /e:ON /v:OFF /d /c \"\"";
  line.append(path_text);
  line.append("\"\"");
  return line;
}

std::expected<LaunchCommand, std::string> launch_command(const std::filesystem::path& executable) {
  if (!is_batch_file(executable)) return LaunchCommand{executable, {}, std::nullopt};
  const std::string text = platform::path_text(executable);
  auto line = batch_command_line(text);
  if (!line) return std::unexpected(std::move(line.error()));
#ifdef _WIN32
  return LaunchCommand{platform::batch_interpreter(), {}, std::move(*line)};
#else
  return LaunchCommand{platform::batch_interpreter(), {text}, std::nullopt};
#endif
}

}  // namespace corvane::bridge
