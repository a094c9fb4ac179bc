#pragma once
// The page's files, compiled in as raw Brotli streams (tools/embed-assets generates the table).
#include <cstddef>
#include <span>
#include <string_view>

namespace corvane::shell {

struct EmbeddedAsset {
  std::string_view path;                  // begins with "/"
  std::span<const unsigned char> stored;  // one complete Brotli stream
  std::size_t served_size;
};

struct AssetSet {
  std::span<const EmbeddedAsset> assets;            // sorted by path
  std::span<const std::string_view> script_hashes;  // policy hash sources of the scripts
};

const AssetSet& embedded_assets();

}  // namespace corvane::shell
