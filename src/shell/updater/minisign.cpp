#include "shell/updater/minisign.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include <sodium.h>

#include "common/text.hpp"

namespace corvane::updater {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

void ensure_sodium() {
  // Safe to call from several threads; it only initialises once.
  if (sodium_init() < 0) {
    std::fputs("libsodium could not be initialised\n", stderr);
    std::abort();
  }
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  ensure_sodium();
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::optional<std::string> decode_text(std::string_view base64) {
  const auto bytes = decode_base64(base64);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, const std::vector<std::uint8_t>& in, std::size_t offset) {
  for (std::size_t i = 0; i < N; ++i) out[i] = in[offset + i];
}

}  // namespace

std::expected<PublicKey, std::string> parse_public_key(std::string_view base64_key_file) {
  const std::unexpected<std::string> invalid("The update key is not a valid minisign public key");
  const auto file = decode_text(base64_key_file);
  if (!file) return invalid;
  const auto lines = split_lines(*file);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) return invalid;
  const auto blob = decode_base64(lines[1]);
  if (!blob || blob->size() != 42 || (*blob)[0] != 'E' || (*blob)[1] != 'd') return invalid;
  PublicKey key;
  copy_into(key.key_id, *blob, 2);
  copy_into(key.key, *blob, 10);
  return key;
}

std::expected<Signature, std::string> parse_signature(std::string_view base64_signature_file) {
  const std::unexpected<std::string> invalid("The update's signature is not a valid minisign signature");
  const auto file = decode_text(base64_signature_file);
  if (!file) return invalid;
  const auto lines = split_lines(*file);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    return invalid;
  }
  const auto blob = decode_base64(lines[1]);
  const auto global = decode_base64(lines[3]);
  if (!blob || blob->size() != 74 || !global || global->size() != 64) return invalid;
  Signature signature;
  if ((*blob)[0] != 'E') return invalid;
  if ((*blob)[1] == 'D') {
    signature.prehashed = true;
  } else if ((*blob)[1] != 'd') {
    return invalid;
  }
  copy_into(signature.key_id, *blob, 2);
  copy_into(signature.signature, *blob, 10);
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  copy_into(signature.global_signature, *global, 0);
  return signature;
}

std::string key_id_text(const KeyId& id) {
  // Stored little-endian; minisign shows it as a 64-bit number in hex, without leading zeros.
  std::string text;
  char digits[3];
  for (std::size_t i = id.size(); i-- > 0;) {
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(id[i]));
    text += digits;
  }
  const auto first = text.find_first_not_of('0');
  return first == std::string::npos ? std::string("0") : text.substr(first);
}

std::expected<void, std::string> verify(const PublicKey& key, const Signature& signature,
                                        std::span<const std::uint8_t> data) {
  ensure_sodium();
  if (signature.key_id != key.key_id) {
    return std::unexpected("The update was signed with a different key (key id " + key_id_text(signature.key_id) +
                           ", expected " + key_id_text(key.key_id) + ")");
  }
  int result = 0;
  if (signature.prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    result = crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(), key.key.data());
  } else {
    result = crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(), key.key.data());
  }
  if (result != 0) return std::unexpected("The update's signature does not match the download");

  std::vector<std::uint8_t> signed_comment(signature.signature.begin(), signature.signature.end());
  signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0) {
    return std::unexpected("The update's trusted comment is not signed by the update key");
  }
  return {};
}

}  // namespace corvane::updater
