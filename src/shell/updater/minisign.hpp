#pragma once
// minisign public keys and signatures, verified with libsodium.
//
// Both are handled in the form the release tooling publishes them: the Base64 text of the
// whole minisign file (key file: comment line and key line; signature file: untrusted
// comment, signature, trusted comment, global signature).
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace corvane::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 hash of the file
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};  // over signature + trusted comment
};

[[nodiscard]] std::expected<PublicKey, std::string> parse_public_key(std::string_view base64_key_file);
[[nodiscard]] std::expected<Signature, std::string> parse_signature(std::string_view base64_signature_file);

// The key id as minisign prints it: 16 upper-case hex digits, most significant byte first.
std::string key_id_text(const KeyId& id);

// Succeeds only when the key ids match, the signature covers `data` and the global
// signature covers the signature and its trusted comment.
[[nodiscard]] std::expected<void, std::string> verify(const PublicKey& key, const Signature& signature,
                                                      std::span<const std::uint8_t> data);

}  // namespace corvane::updater
