#pragma once
// Who may run a command. Every command of the page must come from window "main", its top
// frame, the program's own origin and the per-launch key; a "plugin:" command must also be
// granted by the compiled-in table.
#include <expected>
#include <string>
#include <string_view>

#include "shell/app_config.hpp"

namespace corvane::shell {

// Glob with '*' (any run of characters); everything else matches itself.
bool glob_match(std::string_view pattern, std::string_view text);

struct Caller {
  std::string_view window_label;
  bool top_frame = false;
  std::string_view origin;  // origin of the page that sent the command
  bool key_matches = false;
};

// `own_origin` is the origin the program serves its page under.
[[nodiscard]] std::expected<void, std::string> check_caller(const Caller& caller, std::string_view own_origin);

// The table lookup for one full "plugin:" command name.
bool is_granted(const GrantTable& table, std::string_view command, std::string_view window_label, bool local_page);

// The refusal text of a command the table does not grant.
std::string not_allowed_text(std::string_view command);

// The opener's check of a link on its parsed form: scheme http, https, mailto or tel (as the
// table's scope allows), http(s) with a host. Yields the link to hand to the system.
[[nodiscard]] std::expected<std::string, std::string> check_external_url(const GrantTable& table, std::string_view url);

}  // namespace corvane::shell
