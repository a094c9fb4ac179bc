#include "bridge/studio_errors.hpp"

#include "bridge/debug_string.hpp"
#include "common/json.hpp"
#include "common/text.hpp"
#include "platform/files.hpp"

namespace corvane::bridge {

std::string path_as_text(const std::filesystem::path& path) { return lossy_utf8(platform::path_text(path)); }

Error studio_exited() { return {ErrorKind::exited, std::string(studio_exited_text)}; }

Error studio_timed_out() { return {ErrorKind::timed_out, std::string(studio_timeout_text)}; }

Error studio_not_found(const std::filesystem::path& exe) {
  return {ErrorKind::not_found, "StudioMCP was not found at " + path_as_text(exe) + ". Is Roblox Studio installed?"};
}

Error studio_start_failed(const std::filesystem::path& exe, std::string_view reason) {
  return {ErrorKind::start_failed, "Could not start StudioMCP at " + path_as_text(exe) + ": " + std::string(reason)};
}

Error handshake_failed(std::string_view reason, std::string_view stderr_tail) {
  std::string text = "StudioMCP did not complete the MCP handshake: " + std::string(reason);
  if (!stderr_tail.empty()) text += " (" + std::string(stderr_tail) + ")";
  return {ErrorKind::start_failed, std::move(text)};
}

Error answer_too_deep() {
  return {ErrorKind::refused,
          "StudioMCP's answer is nested more than " + std::to_string(json_depth_limit) + " levels deep"};
}

Error request_not_an_object() { return {ErrorKind::refused, "an MCP request must be a JSON object"}; }

Error request_not_writable(std::string_view reason) { return {ErrorKind::refused, std::string(reason)}; }

Error relay_method_refused(std::string_view method) {
  return {ErrorKind::refused, "studio_rpc relays tools/list and tools/call only, not " + debug_string(method)};
}

Error app_data_unavailable() { return {ErrorKind::io, std::string(kAppDataUnavailableText)}; }

Error could_not_save_studio_mcp() { return {ErrorKind::io, std::string(kCouldNotSaveStudioMcpText)}; }

Error paste_setup_instead() { return {ErrorKind::refused, std::string(kPasteSetupText)}; }

Error pasted_nothing_found() { return {ErrorKind::not_found, std::string(kPastedNothingFoundText)}; }

}  // namespace corvane::bridge
