#include "bridge/discovery/pasted_setup.hpp"
#include "discovery_test_support.hpp"
#include "platform/files.hpp"

namespace corvane::bridge {
namespace {

using testing::TempTree;

const std::string kAskToPaste(kPasteSetupText);
const std::string kNothingFound(kPastedNothingFoundText);

// JSON-escapes backslashes, as Studio's setup JSON writes Windows paths.
std::string json_escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

class PastedInput : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::set_env("LOCALAPPDATA", tree.folder("Local"));
    testing::set_env("CORVANE_UNSET_VARIABLE", std::nullopt);
    exe = tree.file("Local\\Roblox\\Versions\\version-1\\StudioMCP.exe");
    bat = tree.file("Local\\Roblox\\mcp.bat", "@echo off\r\n\"%~dp0Versions\\version-1\\StudioMCP.exe\" %*\r\n");
    other = tree.file("Other Place\\StudioMCP.exe");
  }

  TempTree tree;
  std::string exe, bat, other;
  // The server entry as Studio shows it: cmd.exe, "/c" and the launcher under LOCALAPPDATA.
  const std::string entry =
      R"("Roblox Studio": {"command": "cmd.exe", "args": ["/c", "%LOCALAPPDATA%\\Roblox\\mcp.bat"]})";
};

TEST_F(PastedInput, Table) {
  const ResolvedStudioMcp launcher{bat, exe};
  const ResolvedStudioMcp other_exe{other, other};
  struct Case {
    std::string name, input;
    std::expected<ResolvedStudioMcp, std::string> expected;
  };
  const Case cases[] = {
      {"empty", "", std::unexpected(kAskToPaste)},
      {"blank", " \t\r\n\xC2\xA0", std::unexpected(kAskToPaste)},
      {"two quotes", "\"\"", std::unexpected(kAskToPaste)},
      {"json entry with escaped backslashes", "{" + entry + "}", launcher},
      {"the same entry as a fragment with trailing commas", "  " + entry + ",,\n", launcher},
      {"fence with a language tag", "```json\n{\"mcpServers\": {" + entry + "}}\n```\n", launcher},
      {"text after the closing fence is ignored", "```\n{\"command\": \"nothing here\"}\n  ```\n\"" + other + "\"",
       std::unexpected(kNothingFound)},
      {"fence, path and fence on one line", "```" + other + "```", std::unexpected(kAskToPaste)},
      {"unclosed fence keeps every later line", "```sh\n\"" + other + "\"\n--stdio", other_exe},
      {"command line with a quoted launcher", "cmd.exe /c \"%LOCALAPPDATA%\\Roblox\\mcp.bat\"", launcher},
      {"the switch in capitals", "cmd /C '%LOCALAPPDATA%\\Roblox\\mcp.bat'", launcher},
      {"path in double quotes", "\"" + other + "\"", other_exe},
      {"path in single quotes", "'" + other + "'", other_exe},
      {"bare path with white space", "\n  " + other + "  \n", other_exe},
      {"folder", tree.path("Local\\Roblox"), launcher},
      {"unset variable", "%CORVANE_UNSET_VARIABLE%\\StudioMCP.exe", std::unexpected(kNothingFound)},
      {"json beats a quoted path",
       "{\"a_note\": \"" + json_escaped(other) + "\", \"args\": [\"/c\", \"" + json_escaped(bat) + "\"]}", launcher},
      {"args come before command",
       "{\"command\": \"" + json_escaped(other) + "\", \"args\": [\"" + json_escaped(bat) + "\"]}", launcher},
      {"a number out of range fails the JSON, not the quoted piece", "[1e999, \"" + other + "\"]", other_exe},
  };
  for (const auto& c : cases) {
    const auto found = resolve_pasted_input(c.input);
    if (!c.expected) {
      ASSERT_FALSE(found) << c.name;
      EXPECT_EQ(found.error().sentence, c.expected.error()) << c.name;
      // Text that holds nothing like setup text is refused; setup text naming nothing is "not found".
      EXPECT_EQ(found.error().kind, c.expected.error() == kAskToPaste ? ErrorKind::refused : ErrorKind::not_found)
          << c.name;
    } else {
      ASSERT_TRUE(found) << c.name << ": " << found.error();
      EXPECT_EQ(*found, *c.expected) << c.name;
    }
  }
}

TEST_F(PastedInput, CandidatesComeInOrderAndOnce) {
  // The quoted piece and the text after the switch are the same path: tried once.
  EXPECT_EQ(pasted_input_candidates("cmd.exe /c \"C:\\R\\mcp.bat\""),
            (std::vector<std::string>{"cmd.exe /c \"C:\\R\\mcp.bat", "C:\\R\\mcp.bat"}));
  // JSON first (args, command, then the other keys in byte order), then the whole text...
  const auto json = pasted_input_candidates(
      R"({"z": "Z", "command": "C", "env": {"k": ["E", 7, null, true]}, "args": ["/C", "cmd", "A", "A"]})");
  ASSERT_GE(json.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(json.begin(), json.begin() + 4), (std::vector<std::string>{"A", "C", "E", "Z"}));
  EXPECT_EQ(pasted_input_candidates(" \n "), std::vector<std::string>{});
}

TEST_F(PastedInput, FenceLinesStopAtTheNextFence) {
  EXPECT_EQ(lines_until_code_fence("```js\r\na\r\n b\n  ```\nc", 1), (std::vector<std::string_view>{"a", " b"}));
  EXPECT_EQ(lines_until_code_fence("one\ntwo\n", 0), (std::vector<std::string_view>{"one", "two"}));
  EXPECT_EQ(lines_until_code_fence("```only", 1), std::vector<std::string_view>{});
}

TEST_F(PastedInput, TextHoldingANulIsRefused) {
  // The system would see only the part before the NUL, which the name check never saw.
  const std::string before = other.substr(0, other.rfind('\\'));
  for (const std::string& text : {before + std::string(1, '\0') + "\\StudioMCP.exe", other + std::string(1, '\0'),
                                  R"({"command": ")" + json_escaped(other) + R"(\u0000"})"}) {
    const auto found = resolve_pasted_input(text);
    ASSERT_FALSE(found.has_value()) << found->resolved;
    EXPECT_EQ(found.error(), pasted_nothing_found());
  }
  EXPECT_FALSE(resolve_studio_mcp_candidate(other + std::string(1, '\0') + "x"));
}

TEST_F(PastedInput, DeepNestingIsNoJsonButTheTextIsStillSearched) {
  // Within the reader's depth limit the JSON source finds the path first...
  const std::string leaf = "\"" + json_escaped(other) + "\"";
  const std::string shallow = std::string(json_depth_limit, '[') + leaf + std::string(json_depth_limit, ']');
  EXPECT_EQ(resolve_pasted_input(shallow), (ResolvedStudioMcp{other, other}));
  EXPECT_EQ(pasted_input_candidates(shallow).front(), other);

  // ...beyond it the text is no JSON (and never reaches a recursive walk), but the quoted
  // piece still names the program.
  constexpr std::size_t depth = 100'000;
  std::string objects;
  for (std::size_t i = 0; i < depth; ++i) objects += "{\"k\":";
  objects += leaf + std::string(depth, '}');
  for (const std::string& text :
       {std::string(depth, '[') + leaf + std::string(depth, ']'), objects, "\"k\": " + objects + ","}) {
    const auto found = resolve_pasted_input(text);
    ASSERT_TRUE(found.has_value()) << found.error();
    EXPECT_TRUE(std::filesystem::equivalent(platform::native_path(found->resolved), platform::native_path(other)));
    EXPECT_NE(pasted_input_candidates(text).front(), other);
  }
}

}  // namespace
}  // namespace corvane::bridge
