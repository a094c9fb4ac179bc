#pragma once
// Turning one path or launcher text into the StudioMCP executable to start. StudioMCP comes
// as the executable itself, as Studio's mcp.bat launcher, as a command line with %NAME%
// references and "%~dp0", as a Studio install or version folder, or as some other Studio
// file beside it.
//
// Nothing here starts a program, takes a lock or keeps state; the disk and the environment
// are read anew at every call. Finding nothing is an absent result, never an error.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/environment.hpp"

namespace corvane::bridge {

// What one candidate leads to.
struct ResolvedStudioMcp {
  // Worth remembering for the next start: the candidate itself when it is the executable or
  // a launcher, otherwise the executable found.
  std::string saved;
  std::string resolved;  // the StudioMCP executable to start
  bool operator==(const ResolvedStudioMcp&) const = default;
};

struct ExecutableCandidate {
  std::string path;         // names a regular file called StudioMCP.exe
  std::int64_t last_write;  // its last-write time (see platform::FileMetadata)
  bool operator==(const ExecutableCandidate&) const = default;
};

// A variable's value, with an empty value counting as unset. Asks the system first; when that
// gives nothing usable, takes the first non-empty entry of the block whose name equals
// `name` with ASCII letters folded (so LocalAppData answers for LOCALAPPDATA everywhere).
std::optional<std::string> env_value(std::string_view name,
                                     const platform::Environment& environment = platform::process_environment());

// True when the path's file name is "studiomcp.exe" or "studiomcp", ignoring ASCII case.
bool is_studiomcp_file_name(std::string_view path);

// The StudioMCP.exe with the greatest last-write time among each folder's own and those one
// level down, folders in the given order; on equal times the first found stays.
std::optional<ExecutableCandidate> newest_studiomcp_exe(std::span<const std::string> folders);

// Replaces %NAME% references (NAME of ASCII letters, digits, "_", "(" and ")") whose variable
// is set, then a leading "~\" or "~/" with HOME (else USERPROFILE) and a slash. Everything
// else, inserted values included, is copied unchanged.
std::string expand_path_text(std::string_view text,
                             const platform::Environment& environment = platform::process_environment());

// The executable path named by the first usable line of a launcher batch file, with "%~dp0"
// replaced by `folder` (plus a backslash) when given. Not checked against the disk.
std::optional<std::string> parse_mcp_bat(std::string_view text, std::optional<std::string_view> folder,
                                         const platform::Environment& environment = platform::process_environment());

// Whether a path text may be looked at: absolute (a relative one would be taken from the
// working folder, where anybody may have put a StudioMCP.exe) and free of NUL.
bool is_usable_path_text(std::string_view path);

// The StudioMCP executable that a path leads to: the executable itself, a launcher, a
// neighbour of another Studio file, or a Studio folder. Only usable paths lead anywhere; so
// do the disk look-ups below.
std::optional<ResolvedStudioMcp> resolve_studio_mcp_candidate(std::string_view path);

// The last-write time of the file a path names when it is a regular file (links followed).
std::optional<std::int64_t> regular_file_write_time(std::string_view path);

// A whole file as UTF-8 text; none when it is no regular file, is larger than
// launcher_size_limit, cannot be read or is not valid UTF-8.
std::optional<std::string> read_utf8_text_file(std::string_view path);

}  // namespace corvane::bridge
