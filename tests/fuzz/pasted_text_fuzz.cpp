// Pasted setup text, launcher lines and path texts come from outside: whatever the bytes,
// reading them must end, without a crash, with an answer of the promised shape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "bridge/discovery/pasted_setup.hpp"
#include "bridge/discovery/studio_mcp_candidates.hpp"
#include "common/text.hpp"
#include "platform/environment.hpp"

namespace {

using namespace corvane;

// A fixed environment, so that a finding replays the same way.
class FixedEnvironment final : public platform::Environment {
 public:
  std::optional<std::string> lookup(std::string_view name) const override {
    for (const auto& entry : block_)
      if (entry.name == name) return entry.value;
    return std::nullopt;
  }
  std::vector<platform::EnvironmentEntry> entries() const override { return block_; }

 private:
  std::vector<platform::EnvironmentEntry> block_{{"LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local"},
                                                 {"ProgramFiles(x86)", "C:\\Program Files (x86)"},
                                                 {"HOME", "/home/u"},
                                                 {"SELF", "%SELF%%SELF%"},
                                                 {"EMPTY", ""},
                                                 {"mixed", "%~dp0"}};
};

std::filesystem::path& work_folder() {
  static std::filesystem::path folder;
  return folder;
}

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Relative candidates resolve inside an empty folder of our own.
  std::string folder = (std::filesystem::temp_directory_path() / "corvane-fuzz-XXXXXX").string();
  if (::mkdtemp(folder.data()) != nullptr) {
    std::filesystem::current_path(folder);
    work_folder() = folder;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(work_folder(), ignored);
    });
  }
  ::setenv("LOCALAPPDATA", folder.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FixedEnvironment environment;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::string expanded = bridge::expand_path_text(text, environment);
  if (text.find('%') == std::string_view::npos && !text.starts_with("~")) require(expanded == text);

  for (const std::optional<std::string_view> folder :
       {std::optional<std::string_view>(), std::optional<std::string_view>("C:\\Roblox"),
        std::optional<std::string_view>("")}) {
    if (const auto named = bridge::parse_mcp_bat(text, folder, environment)) {
      require(!named->empty());
      require(ascii_lower(*named).find("studiomcp.exe") != std::string::npos);
    }
  }

  const auto resolved = bridge::resolve_pasted_input(text);
  if (!resolved)
    require(resolved.error() == bridge::paste_setup_instead() || resolved.error() == bridge::pasted_nothing_found());
  return 0;
}
