#pragma once
// Shared by the build steps that write C++ sources: reading inputs whole, quoting texts as
// C++ string literals, and writing the output only when it changed so a re-run rebuilds nothing.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace corvane::tools {

inline std::optional<std::string> read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream data;
  data << in.rdbuf();
  return std::move(data).str();
}

// Printable ASCII stays as it is; every other byte becomes a three-digit octal escape.
inline std::string cpp_literal(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\%03o", static_cast<unsigned>(c));
      out += escaped;
    }
  }
  return out + "\"";
}

// Returns false when the file could not be written.
inline bool write_if_changed(const std::filesystem::path& path, const std::string& text) {
  if (read_whole(path) == text) return true;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  return file.good();
}

}  // namespace corvane::tools
