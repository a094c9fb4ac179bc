#pragma once
// Helpers for the StudioMCP discovery tests: a temporary folder tree addressed with the
// backslash texts the bridge uses, and an environment made of a fixed block.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/discovery/path_text.hpp"
#include "bridge/discovery/studio_mcp_candidates.hpp"
#include "platform/environment.hpp"
#include "platform/files.hpp"
#include "test_system.hpp"

namespace corvane::bridge::testing {

// A fresh folder removed again at the end. Paths are texts joined with backslashes, as the
// bridge joins them; files are made through platform::native_path.
class TempTree {
 public:
  TempTree() { root_ = platform::path_text(corvane::testing::make_temp_folder("corvane-discovery-")); }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;
  ~TempTree() {
    std::error_code ignored;
    std::filesystem::remove_all(platform::native_path(root_), ignored);
  }

  const std::string& root() const { return root_; }
  std::string path(std::string_view relative) const { return join_path(root_, relative); }

  // Writes a file (and its folders); `unix_seconds` sets its last-write time.
  std::string file(std::string_view relative, std::string_view content = "",
                   std::optional<std::int64_t> unix_seconds = std::nullopt) const {
    std::string text = path(relative);
    const auto native = platform::native_path(text);
    std::filesystem::create_directories(native.parent_path());
    std::ofstream(native, std::ios::binary) << content;
    if (unix_seconds) set_time(text, *unix_seconds);
    return text;
  }

  std::string folder(std::string_view relative) const {
    std::string text = path(relative);
    std::filesystem::create_directories(platform::native_path(text));
    return text;
  }

  static void set_time(const std::string& text, std::int64_t unix_seconds) {
    ASSERT_TRUE(corvane::testing::set_file_time(platform::native_path(text), unix_seconds)) << text;
  }

 private:
  std::string root_;
};

// An environment block fixed by the test. `lookup` matches names exactly, as this system
// does; set `fold_case` to look up the way Windows does.
class FakeEnvironment final : public platform::Environment {
 public:
  FakeEnvironment(std::initializer_list<platform::EnvironmentEntry> block, bool fold_case = false)
      : block_(block), fold_case_(fold_case) {}

  std::optional<std::string> lookup(std::string_view name) const override {
    for (const auto& entry : block_) {
      const bool same = fold_case_ ? fold(entry.name) == fold(name) : entry.name == name;
      if (same) return entry.value;
    }
    return std::nullopt;
  }
  std::vector<platform::EnvironmentEntry> entries() const override { return block_; }

 private:
  static std::string fold(std::string_view text) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  std::vector<platform::EnvironmentEntry> block_;
  bool fold_case_;
};

// Sets or clears process environment variables; each test runs in a process of its own.
using corvane::testing::set_env;

}  // namespace corvane::bridge::testing

namespace corvane::bridge {
inline void PrintTo(const ResolvedStudioMcp& value, std::ostream* out) {
  *out << "{saved: " << value.saved << ", resolved: " << value.resolved << "}";
}
}  // namespace corvane::bridge
