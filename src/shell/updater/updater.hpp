#pragma once
// The self-updater: asks the release manifest for a newer version, downloads it with
// progress, verifies it with the configured minisign key and installs it over the program.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "shell/updater/https_client.hpp"
#include "shell/updater/limits.hpp"
#include "shell/updater/manifest.hpp"
#include "shell/updater/semver.hpp"

namespace corvane::updater {

struct UpdaterSettings {
  std::string endpoint;         // URL of the release manifest
  std::string pubkey;           // Base64 of the minisign public-key file
  std::string current_version;  // the program's own semantic version
  std::string platform{current_platform()};
  std::filesystem::path program;                 // the file that an install replaces
  std::optional<std::filesystem::path> ca_file;  // certificates trusted instead of the system's
  UpdaterLimits limits;
};

struct DownloadEvent {
  enum class Kind { Started, Progress, Finished };
  Kind kind = Kind::Started;
  std::optional<std::uint64_t> content_length;  // Started: when the server gave one
  std::uint64_t chunk_length = 0;               // Progress

  static DownloadEvent started(std::optional<std::uint64_t> length) { return {Kind::Started, length, 0}; }
  static DownloadEvent progress(std::uint64_t length) { return {Kind::Progress, std::nullopt, length}; }
  static DownloadEvent finished() { return {Kind::Finished, std::nullopt, 0}; }
};
using DownloadListener = std::function<void(const DownloadEvent&)>;

// A download whose signature has been checked. Only the updater makes one, so nothing
// reaches the program file unverified.
class VerifiedUpdate {
 public:
  VerifiedUpdate(VerifiedUpdate&&) noexcept = default;
  VerifiedUpdate& operator=(VerifiedUpdate&&) noexcept = default;
  const std::string& version() const { return version_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  friend class Updater;
  VerifiedUpdate(std::string version, std::vector<std::uint8_t> bytes)
      : version_(std::move(version)), bytes_(std::move(bytes)) {}
  std::string version_;
  std::vector<std::uint8_t> bytes_;
};

class Updater {
 public:
  explicit Updater(UpdaterSettings settings);

  const UpdaterSettings& settings() const { return settings_; }

  // The update offered by the manifest, or none when it is not newer than this program.
  [[nodiscard]] std::expected<std::optional<Release>, std::string> check(std::stop_token stop = {}) const;

  // Streams the release's download, reporting Started, each Progress and Finished, and
  // verifies it. Blocks; call it off the main thread.
  [[nodiscard]] std::expected<VerifiedUpdate, std::string> download(const Release& release,
                                                                    const DownloadListener& listener,
                                                                    std::stop_token stop = {}) const;

  [[nodiscard]] std::expected<void, std::string> install(const VerifiedUpdate& update) const;

  [[nodiscard]] std::expected<void, std::string> download_and_install(const Release& release,
                                                                      const DownloadListener& listener,
                                                                      std::stop_token stop = {}) const;

 private:
  UpdaterSettings settings_;
  HttpsClient client_;
};

}  // namespace corvane::updater
