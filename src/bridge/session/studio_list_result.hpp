#pragma once
// The outcome of one Studio listing, and the explanation built when no place is listed.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"

namespace corvane::bridge {

// `studios` alone when places were found; otherwise `program`, and `issue` / `diagnostic`
// when there is something to say.
struct StudioListResult {
  std::vector<Json> studios;
  std::optional<std::string> program;
  std::optional<std::string> issue;
  std::optional<std::string> diagnostic;

  friend bool operator==(const StudioListResult&, const StudioListResult&) = default;
};

// The command's JSON result (absent members are left out).
Json to_json(const StudioListResult& result);

// Whether StudioMCP's output shows that Studio refused its connection. `examined` is matched
// without regard to ASCII letter case.
bool connection_rejected(std::string_view examined);

// The result when no Studio was listed: `program` as text, `issue` "auth_rejected" when the
// standard-error tail and the last diagnostic show a rejected connection, and the diagnostic
// joined from both. `stderr_tail` is already trimmed.
StudioListResult no_studio_result(std::string program, std::string_view stderr_tail,
                                  const std::optional<std::string>& last_diagnostic);

}  // namespace corvane::bridge
