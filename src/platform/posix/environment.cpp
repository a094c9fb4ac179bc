#include "platform/environment.hpp"

#include <cstdlib>

extern char** environ;

namespace corvane::platform {
namespace {

class ProcessEnvironment final : public Environment {
 public:
  std::optional<std::string> lookup(std::string_view name) const override {
    // getenv would match "A=B" against the entry "A=B=..."; such names are never set.
    if (!is_variable_name(name)) return std::nullopt;
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }

  std::vector<EnvironmentEntry> entries() const override {
    std::vector<EnvironmentEntry> out;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      const auto equals = text.find('=');
      if (equals == std::string_view::npos) continue;
      out.push_back({std::string(text.substr(0, equals)), std::string(text.substr(equals + 1))});
    }
    return out;
  }
};

}  // namespace

std::vector<std::string> program_arguments(int argc, char** argv) {
  std::vector<std::string> out;
  for (int i = 1; i < argc; ++i) out.emplace_back(argv[i]);
  return out;
}

const Environment& process_environment() {
  static const ProcessEnvironment environment;
  return environment;
}

}  // namespace corvane::platform
