#include "shell/updater/manifest.hpp"

#include "common/json.hpp"

namespace corvane::updater {

std::string_view current_platform() {
#if defined(_WIN32) && (defined(_M_X64) || defined(__x86_64__))
  return "windows-x86_64";
#elif defined(__linux__) && defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__linux__) && defined(__aarch64__)
  return "linux-aarch64";
#else
#error "No update platform key for this target"
#endif
}

namespace {

std::unexpected<std::string> invalid(std::string_view why) {
  return std::unexpected("The update manifest is not valid: " + std::string(why));
}

// An optional string member: absent or null gives the empty text.
[[nodiscard]] std::expected<std::string, std::string> optional_text(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::string();
  if (!it->is_string()) return invalid(std::string(key) + " is not text");
  return it->get<std::string>();
}

}  // namespace

std::expected<std::optional<Release>, std::string> parse_manifest(std::string_view text, const SemVer& current,
                                                                  std::string_view platform) {
  const auto parsed = parse_json(text);
  if (!parsed) return std::unexpected(std::string("The update manifest is not valid JSON"));
  const Json& manifest = *parsed;
  if (!manifest.is_object()) return invalid("it is not an object");

  const auto version_it = manifest.find("version");
  if (version_it == manifest.end() || !version_it->is_string()) return invalid("it has no version");
  const std::string version = version_it->get<std::string>();
  const auto semver = SemVer::parse(version);
  if (!semver) return invalid("\"" + version + "\" is not a semantic version");

  const auto notes = optional_text(manifest, "notes");
  if (!notes) return std::unexpected(notes.error());
  const auto pub_date = optional_text(manifest, "pub_date");
  if (!pub_date) return std::unexpected(pub_date.error());

  const auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || !platforms->is_object()) return invalid("it has no platforms");
  for (const auto& [name, entry] : platforms->items()) {
    if (!entry.is_object()) return invalid("the entry for " + name + " is not an object");
    for (const char* key : {"url", "signature"}) {
      const auto member = entry.find(key);
      if (member == entry.end() || !member->is_string() || member->get_ref<const std::string&>().empty()) {
        return invalid("the entry for " + name + " has no " + key);
      }
    }
  }

  if (compare(*semver, current) != std::strong_ordering::greater) return std::nullopt;

  const auto entry = platforms->find(std::string(platform));
  if (entry == platforms->end()) {
    return std::unexpected("The update " + version + " has no download for " + std::string(platform));
  }
  return Release{
      .version = version,
      .notes = *notes,
      .pub_date = *pub_date,
      .url = entry->at("url").get<std::string>(),
      .signature = entry->at("signature").get<std::string>(),
  };
}

}  // namespace corvane::updater
