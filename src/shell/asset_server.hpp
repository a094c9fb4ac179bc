#pragma once
// Serving the embedded page: request path to asset, decompression, MIME type, and the
// content-security policy completed with the script hashes for HTML answers. No GTK here.
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/assets.hpp"

namespace corvane::shell {

// "/" and "" stand for "index.html"; a leading "/" is dropped.
std::string asset_key(std::string_view request_path);

// Tries the key, key + ".html", key + "/index.html", then "index.html".
const EmbeddedAsset* find_asset(const AssetSet& set, std::string_view key);

// Decompresses a whole stored stream; an error only for a damaged stream.
[[nodiscard]] std::expected<std::string, std::string> decompress(std::span<const unsigned char> stored);

// The content type from the file name; module scripts need text/javascript.
std::string_view mime_type(std::string_view key);

inline constexpr std::string_view kScriptNoncePlaceholder = "__CORVANE_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__CORVANE_STYLE_NONCE__";

struct CompletedPage {
  std::string body;    // the page with each nonce placeholder replaced
  std::string policy;  // the value of the Content-Security-Policy header
};

// Replaces nonce placeholders with fresh numbers from `next_nonce`, and adds "'self'", the
// nonces and the hashes to script-src (style-src for styles), creating the directive when the
// policy has none. Without nonces or hashes the directive is left as it is.
CompletedPage complete_page(std::string_view page, std::string_view policy,
                            std::span<const std::string_view> script_hashes,
                            const std::function<std::string()>& next_nonce);

struct ServedAsset {
  std::string key;  // the asset that answered
  std::string_view mime;
  std::string body;
  std::optional<std::string> policy;  // set for HTML answers
};

// Answers one request of the page; every path gets an answer (unknown paths get the page).
[[nodiscard]] std::expected<ServedAsset, std::string> serve_asset(const AssetSet& set, std::string_view policy,
                                                                  std::string_view request_path,
                                                                  const std::function<std::string()>& next_nonce);

}  // namespace corvane::shell
