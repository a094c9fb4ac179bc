#pragma once
// The release manifest served at the cloud origin's "/desktop/latest.json":
//   {"version": "0.1.27", "notes": "...", "pub_date": "2026-01-02T03:04:05Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<Base64 of the
//    .minisig file>"}, "windows-x86_64": {...}}}
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/updater/semver.hpp"

namespace corvane::updater {

// The platform key of this build, such as "linux-x86_64".
std::string_view current_platform();

struct Release {
  std::string version;
  std::string notes;     // empty when the manifest has none
  std::string pub_date;  // as the manifest gives it; empty when absent
  std::string url;
  std::string signature;  // Base64 of the minisign signature file
};

// The update the manifest offers over `current`, or none when its version is not newer.
// The manifest must be well formed either way; this platform's download is required only
// when an update is offered.
[[nodiscard]] std::expected<std::optional<Release>, std::string> parse_manifest(std::string_view text,
                                                                                const SemVer& current,
                                                                                std::string_view platform);

}  // namespace corvane::updater
