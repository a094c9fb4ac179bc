#include "shell/updater/updater.hpp"

#include "shell/updater/installer.hpp"
#include "shell/updater/minisign.hpp"

namespace corvane::updater {
namespace {

HttpsOptions https_options(const UpdaterSettings& settings) {
  return HttpsOptions{
      .ca_file = settings.ca_file,
      .connect_timeout = settings.limits.connect_timeout,
      .max_redirects = settings.limits.max_redirects,
      .user_agent = "Corvane/" + settings.current_version,
  };
}

}  // namespace

Updater::Updater(UpdaterSettings settings) : settings_(std::move(settings)), client_(https_options(settings_)) {}

std::expected<std::optional<Release>, std::string> Updater::check(std::stop_token stop) const {
  const auto current = SemVer::parse(settings_.current_version);
  if (!current) {
    return std::unexpected("The program's version " + settings_.current_version + " is not a semantic version");
  }
  const TransferLimits limits{
      .total_timeout = settings_.limits.manifest_timeout,
      .stall_timeout = {},
      .max_bytes = settings_.limits.manifest_max_bytes,
  };
  const auto text = client_.get_text(settings_.endpoint, limits, "the update manifest", std::move(stop));
  if (!text) return std::unexpected(text.error());
  return parse_manifest(*text, *current, settings_.platform);
}

std::expected<VerifiedUpdate, std::string> Updater::download(const Release& release, const DownloadListener& listener,
                                                             std::stop_token stop) const {
  // Key and signature are read before any byte is fetched: a broken one fails at once.
  const auto key = parse_public_key(settings_.pubkey);
  if (!key) return std::unexpected(key.error());
  const auto signature = parse_signature(release.signature);
  if (!signature) return std::unexpected(signature.error());

  std::vector<std::uint8_t> bytes;
  const BodySink sink{
      .start = [&](std::optional<std::uint64_t> length) -> std::expected<void, std::string> {
        if (length) bytes.reserve(static_cast<std::size_t>(*length));
        if (listener) listener(DownloadEvent::started(length));
        return {};
      },
      .chunk = [&](std::span<const std::uint8_t> chunk) -> std::expected<void, std::string> {
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        if (listener) listener(DownloadEvent::progress(chunk.size()));
        return {};
      },
  };
  const TransferLimits limits{
      .total_timeout = settings_.limits.download_timeout,
      .stall_timeout = settings_.limits.download_stall_timeout,
      .max_bytes = settings_.limits.download_max_bytes,
  };
  if (auto done = client_.get(release.url, limits, "the update", sink, std::move(stop)); !done) {
    return std::unexpected(done.error());
  }
  if (listener) listener(DownloadEvent::finished());

  if (auto verified = verify(*key, *signature, bytes); !verified) {
    return std::unexpected(verified.error());
  }
  return VerifiedUpdate(release.version, std::move(bytes));
}

std::expected<void, std::string> Updater::install(const VerifiedUpdate& update) const {
  return replace_program(settings_.program, update.bytes());
}

std::expected<void, std::string> Updater::download_and_install(const Release& release, const DownloadListener& listener,
                                                               std::stop_token stop) const {
  auto update = download(release, listener, std::move(stop));
  if (!update) return std::unexpected(update.error());
  return install(*update);
}

}  // namespace corvane::updater
