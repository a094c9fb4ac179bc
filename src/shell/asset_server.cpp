#include "shell/asset_server.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include <brotli/decode.h>

namespace corvane::shell {

namespace {

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(text.find_first_of(" \t", start), text.size());
    words.emplace_back(text.substr(start, end - start));
    at = end;
  }
  return words;
}

std::vector<Directive> parse_policy(std::string_view policy) {
  std::vector<Directive> directives;
  while (!policy.empty()) {
    const std::size_t end = std::min(policy.find(';'), policy.size());
    std::vector<std::string> words = split_words(policy.substr(0, end));
    if (!words.empty()) {
      Directive d{std::move(words.front()), {}};
      d.sources.assign(std::make_move_iterator(words.begin() + 1), std::make_move_iterator(words.end()));
      directives.push_back(std::move(d));
    }
    policy.remove_prefix(std::min(end + 1, policy.size()));
  }
  return directives;
}

std::string write_policy(const std::vector<Directive>& directives) {
  std::string out;
  for (const Directive& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const std::string& s : d.sources) out += " " + s;
  }
  return out;
}

void add_sources(std::vector<Directive>& directives, std::string_view name, const std::vector<std::string>& nonces,
                 std::span<const std::string_view> hashes) {
  if (nonces.empty() && hashes.empty()) return;
  auto it = std::find_if(directives.begin(), directives.end(), [&](const Directive& d) { return d.name == name; });
  if (it == directives.end()) it = directives.insert(directives.end(), Directive{std::string(name), {}});
  if (std::find(it->sources.begin(), it->sources.end(), "'self'") == it->sources.end())
    it->sources.emplace_back("'self'");
  for (const std::string& n : nonces) it->sources.push_back("'nonce-" + n + "'");
  for (std::string_view h : hashes) it->sources.emplace_back(h);
}

std::vector<std::string> replace_placeholders(std::string& page, std::string_view placeholder,
                                              const std::function<std::string()>& next_nonce) {
  std::vector<std::string> nonces;
  for (std::size_t at = page.find(placeholder); at != std::string::npos; at = page.find(placeholder, at)) {
    nonces.push_back(next_nonce());
    page.replace(at, placeholder.size(), nonces.back());
    at += nonces.back().size();
  }
  return nonces;
}

}  // namespace

std::string asset_key(std::string_view request_path) {
  if (request_path.starts_with('/')) request_path.remove_prefix(1);
  return request_path.empty() ? std::string("index.html") : std::string(request_path);
}

const EmbeddedAsset* find_asset(const AssetSet& set, std::string_view key) {
  const auto exact = [&](const std::string& wanted) -> const EmbeddedAsset* {
    const std::string path = "/" + wanted;
    const auto it = std::lower_bound(set.assets.begin(), set.assets.end(), path,
                                     [](const EmbeddedAsset& a, const std::string& p) { return a.path < p; });
    return it != set.assets.end() && it->path == path ? &*it : nullptr;
  };
  const std::string k(key);
  for (const std::string& candidate : {k, k + ".html", k + "/index.html", std::string("index.html")})
    if (const EmbeddedAsset* hit = exact(candidate)) return hit;
  return nullptr;
}

std::expected<std::string, std::string> decompress(std::span<const unsigned char> stored) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::unexpected(std::string("Out of memory while decompressing an asset"));
  std::string out;
  std::array<std::uint8_t, 1 << 16> buffer{};
  std::size_t available_in = stored.size();
  const std::uint8_t* next_in = stored.data();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::size_t available_out = buffer.size();
    std::uint8_t* next_out = buffer.data();
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0)
    return std::unexpected(std::string("An embedded asset is damaged"));
  return out;
}

std::string_view mime_type(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".webp", "image/webp"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain"},
      {".map", "application/json"},
  }};
  for (const auto& [ext, type] : kTypes)
    if (key.ends_with(ext)) return type;
  return "application/octet-stream";
}

CompletedPage complete_page(std::string_view page, std::string_view policy,
                            std::span<const std::string_view> script_hashes,
                            const std::function<std::string()>& next_nonce) {
  CompletedPage done{std::string(page), {}};
  const std::vector<std::string> script_nonces = replace_placeholders(done.body, kScriptNoncePlaceholder, next_nonce);
  const std::vector<std::string> style_nonces = replace_placeholders(done.body, kStyleNoncePlaceholder, next_nonce);
  std::vector<Directive> directives = parse_policy(policy);
  add_sources(directives, "script-src", script_nonces, script_hashes);
  add_sources(directives, "style-src", style_nonces, {});
  done.policy = write_policy(directives);
  return done;
}

std::expected<ServedAsset, std::string> serve_asset(const AssetSet& set, std::string_view policy,
                                                    std::string_view request_path,
                                                    const std::function<std::string()>& next_nonce) {
  const EmbeddedAsset* asset = find_asset(set, asset_key(request_path));
  if (asset == nullptr) return std::unexpected(std::string("The page is missing from the program"));
  auto body = decompress(asset->stored);
  if (!body) return std::unexpected(body.error());
  ServedAsset served{std::string(asset->path.substr(1)), mime_type(asset->path), std::move(*body), std::nullopt};
  if (served.key.ends_with(".html")) {
    CompletedPage page = complete_page(served.body, policy, set.script_hashes, next_nonce);
    served.body = std::move(page.body);
    served.policy = std::move(page.policy);
  }
  return served;
}

}  // namespace corvane::shell
