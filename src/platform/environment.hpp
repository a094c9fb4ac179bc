#pragma once
// The process environment, read two ways: the system's own look-up of one variable (which
// ignores letter case on Windows and not here) and a walk of the whole block in the system's
// order, so that callers can fold letter case themselves where the system does not.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

struct EnvironmentEntry {
  std::string name;
  std::string value;  // bytes as the system holds them; not necessarily UTF-8
};

class Environment {
 public:
  virtual ~Environment() = default;
  // The value of one variable as the system looks it up, or nullopt when unset.
  virtual std::optional<std::string> lookup(std::string_view name) const = 0;
  // Every entry of the environment block, in the block's order.
  virtual std::vector<EnvironmentEntry> entries() const = 0;
};

// Whether `name` can name a variable: not empty, and neither "=" nor NUL in it. Other names
// are never set, so looking one up finds nothing.
inline bool is_variable_name(std::string_view name) {
  return !name.empty() && name.find_first_of(std::string_view("=\0", 2)) == std::string_view::npos;
}

// The environment of this process, read anew at each call. On Windows names and values are
// UTF-8 from the UTF-16 block.
const Environment& process_environment();

// The program's arguments after its name, as text: argv here; on Windows the UTF-16 command
// line split by the system's rules, as UTF-8 (argv there is in the ANSI code page).
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace corvane::platform
