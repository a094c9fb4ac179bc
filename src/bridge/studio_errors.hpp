#pragma once
// Every failure of the StudioMCP bridge as a typed error, with its sentence built here and
// nowhere else. Code decides on the kind; the sentence goes to the page as it is.
#include <filesystem>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace corvane::bridge {

inline constexpr std::string_view studio_exited_text = "StudioMCP exited before answering; the next call restarts it";
inline constexpr std::string_view studio_timeout_text = "studio_timeout";

// Configuring StudioMCP from pasted setup text.
inline constexpr std::string_view kAppDataUnavailableText = "The app data folder is unavailable";
inline constexpr std::string_view kCouldNotSaveStudioMcpText = "Could not save the Studio MCP path";
inline constexpr std::string_view kPasteSetupText =
    "Paste the JSON or command from Roblox Studio's Assistant Settings -> MCP Servers -> Setup "
    "instructions, or the path to StudioMCP.";
inline constexpr std::string_view kPastedNothingFoundText =
    "Could not find StudioMCP.exe from what you pasted. Copy the JSON or command from Roblox "
    "Studio's Assistant Settings -> MCP Servers -> Setup instructions, or paste the path to "
    "StudioMCP.exe.";

// A path as text for messages: lossy UTF-8 of its bytes.
std::string path_as_text(const std::filesystem::path& path);

// The session's link went down before the answer came (StudioMCP ended, or was ended).
Error studio_exited();
// The answer did not come within the request's time limit.
Error studio_timed_out();
// The executable to start does not exist.
Error studio_not_found(const std::filesystem::path& exe);
// The executable exists but could not be started; `reason` is the system's text.
Error studio_start_failed(const std::filesystem::path& exe, std::string_view reason);
// StudioMCP started but the MCP handshake failed (`reason`: the request's own sentence or the
// error it answered with); the standard-error tail follows in brackets when there is one.
Error handshake_failed(std::string_view reason, std::string_view stderr_tail);
// An answer nested too deeply to read fails the request it answers.
Error answer_too_deep();
// A request to send that is not a JSON object, or one that cannot be written as JSON.
Error request_not_an_object();
Error request_not_writable(std::string_view reason);
// studio_rpc relays only tools/list and tools/call; `method` is what the caller sent ("" when
// none).
Error relay_method_refused(std::string_view method);

// The saved-path file has no folder to live in, or could not be written.
Error app_data_unavailable();
Error could_not_save_studio_mcp();
// Pasted text that holds nothing like setup text, and setup text that names no StudioMCP.
Error paste_setup_instead();
Error pasted_nothing_found();

}  // namespace corvane::bridge
