#include "platform/sha256.hpp"

#include <sodium.h>

#include <stdexcept>

namespace corvane::platform {

Sha256Digest sha256(std::string_view bytes) {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium could not be initialised");
  static_assert(crypto_hash_sha256_BYTES == Sha256Digest{}.size());
  Sha256Digest digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return digest;
}

}  // namespace corvane::platform
