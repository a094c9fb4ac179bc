#include <gtest/gtest.h>

#include <brotli/encode.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "shell/app_config.hpp"
#include "shell/asset_server.hpp"

namespace corvane::shell {
namespace {

std::vector<unsigned char> compress(const std::string& text) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

// A small asset set of our own, to see which entry answers.
struct FixtureSet {
  std::vector<std::string> paths{"/about.html", "/docs/index.html", "/index.html", "/x.js"};
  std::vector<std::vector<unsigned char>> streams;
  std::vector<EmbeddedAsset> assets;
  std::vector<std::string_view> hashes{"'sha256-abc='"};
  AssetSet set;
  FixtureSet() {
    for (const std::string& p : paths) streams.push_back(compress("content of " + p));
    for (std::size_t i = 0; i < paths.size(); ++i) assets.push_back({paths[i], streams[i], 0});
    set = AssetSet{assets, hashes};
  }
};

std::string no_nonce() { return "0"; }

TEST(AssetLookup, KeyThenHtmlThenIndexThenThePage) {
  FixtureSet f;
  struct Case {
    const char* request;
    const char* served;
  };
  for (const Case& c :
       {Case{"/", "/index.html"}, Case{"", "/index.html"}, Case{"/index.html", "/index.html"},
        Case{"/about", "/about.html"}, Case{"/about.html", "/about.html"}, Case{"/docs", "/docs/index.html"},
        Case{"/x.js", "/x.js"}, Case{"/missing.webp", "/index.html"}, Case{"/docs/", "/index.html"},
        Case{"/previews/ui_style/nope.webp", "/index.html"}, Case{"/X.JS", "/index.html"}}) {
    const EmbeddedAsset* hit = find_asset(f.set, asset_key(c.request));
    ASSERT_NE(hit, nullptr) << c.request;
    EXPECT_EQ(hit->path, c.served) << c.request;
  }
}

TEST(AssetLookup, ServedBodyIsTheDecompressedFileAndHtmlCarriesThePolicy) {
  FixtureSet f;
  auto page = serve_asset(f.set, "default-src 'self'", "/nowhere", no_nonce);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->key, "index.html");
  EXPECT_EQ(page->body, "content of /index.html");
  EXPECT_EQ(page->mime, "text/html");
  ASSERT_TRUE(page->policy);
  EXPECT_EQ(*page->policy, "default-src 'self'; script-src 'self' 'sha256-abc='");
  auto script = serve_asset(f.set, "default-src 'self'", "/x.js", no_nonce);
  ASSERT_TRUE(script);
  EXPECT_EQ(script->mime, "text/javascript");
  EXPECT_FALSE(script->policy);
}

TEST(AssetLookup, DamagedStreamIsAnError) {
  const std::vector<unsigned char> junk{0xff, 0xff, 0xff, 0x01, 0x02};
  EXPECT_FALSE(decompress(junk));
  std::vector<unsigned char> cut = compress(std::string(5000, 'a') + "tail");
  cut.resize(cut.size() - 2);
  EXPECT_FALSE(decompress(cut));
  std::vector<unsigned char> extra = compress("abc");
  extra.push_back(0);
  EXPECT_FALSE(decompress(extra));
}

TEST(MimeTypes, FromTheFileName) {
  struct Case {
    const char* key;
    const char* mime;
  };
  for (const Case& c :
       {Case{"index.html", "text/html"}, Case{"assets/index-D3xpslw-.js", "text/javascript"},
        Case{"m.mjs", "text/javascript"}, Case{"assets/index-B80Decei.css", "text/css"},
        Case{"previews/ui_style/fashion.webp", "image/webp"}, Case{"a.svg", "image/svg+xml"},
        Case{"a.png", "image/png"}, Case{"a.json", "application/json"}, Case{"noext", "application/octet-stream"}}) {
    EXPECT_EQ(mime_type(c.key), c.mime) << c.key;
  }
}

TEST(PolicyCompletion, AddsSelfNoncesAndHashesToTheRightDirective) {
  const std::vector<std::string_view> hash{"'sha256-H='"};
  const std::vector<std::string_view> none;
  int counter = 0;
  const auto nonce = [&] { return std::to_string(++counter); };
  struct Case {
    std::string page;
    std::string policy;
    std::vector<std::string_view> hashes;
    std::string want_policy;
    std::string want_page;
  };
  const std::string base = "default-src 'self'; style-src 'self' 'unsafe-inline'";
  const std::vector<Case> cases{
      {"<p>", base, hash, base + "; script-src 'self' 'sha256-H='", "<p>"},
      {"<p>", base, none, base, "<p>"},
      {"<p>", "script-src 'self' https://x", hash, "script-src 'self' https://x 'sha256-H='", "<p>"},
      {"<p>", "script-src https://x", hash, "script-src https://x 'self' 'sha256-H='", "<p>"},
      {"<script nonce=\"__CORVANE_SCRIPT_NONCE__\"></script><i nonce=\"__CORVANE_SCRIPT_NONCE__\">", base, hash,
       base + "; script-src 'self' 'nonce-1' 'nonce-2' 'sha256-H='", "<script nonce=\"1\"></script><i nonce=\"2\">"},
      {"<style nonce=\"__CORVANE_STYLE_NONCE__\">", base, none,
       "default-src 'self'; style-src 'self' 'unsafe-inline' 'nonce-3'", "<style nonce=\"3\">"},
      {"<p>", " default-src  'self' ;; ", none, "default-src 'self'", "<p>"},
  };
  for (const Case& c : cases) {
    const CompletedPage done = complete_page(c.page, c.policy, c.hashes, nonce);
    EXPECT_EQ(done.policy, c.want_policy) << c.policy;
    EXPECT_EQ(done.body, c.want_page) << c.page;
  }
}

std::string read_file(const std::filesystem::path& path) {
  return platform::read_whole_file(path).value_or(std::string());
}

// The compiled-in table against the folder it was built from.
TEST(EmbeddedAssets, EveryAssetDecompressesToItsFileByteForByte) {
  const std::filesystem::path dir = CORVANE_PAGE_DIR;
  const AssetSet& set = embedded_assets();
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) files.push_back("/" + std::filesystem::relative(entry.path(), dir).generic_string());
  ASSERT_EQ(set.assets.size(), files.size());
  for (const EmbeddedAsset& asset : set.assets) {
    auto body = decompress(asset.stored);
    ASSERT_TRUE(body) << asset.path;
    const std::string file = read_file(dir / std::string(asset.path.substr(1)));
    EXPECT_EQ(body->size(), asset.served_size) << asset.path;
    EXPECT_TRUE(*body == file) << asset.path << " differs from its file";
  }
}

TEST(EmbeddedAssets, ThePagePolicyHoldsTheBundleHash) {
  ASSERT_GE(sodium_init(), 0);
  const AssetSet& set = embedded_assets();
  ASSERT_FALSE(set.script_hashes.empty());
  for (const EmbeddedAsset& asset : set.assets) {
    if (!asset.path.ends_with(".js")) continue;
    const std::string body = *decompress(asset.stored);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(body.data()), body.size());
    char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    const std::string source = "'sha256-" + std::string(b64) + "'";
    EXPECT_EQ(source.size(), 53u);
    auto page = serve_asset(set, app_config().content_security_policy, "/", no_nonce);
    ASSERT_TRUE(page && page->policy);
    EXPECT_NE(page->policy->find("; script-src 'self' " + source), std::string::npos) << *page->policy;
  }
}

}  // namespace
}  // namespace corvane::shell
