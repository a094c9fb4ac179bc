#include "platform/sha256.hpp"

#include <windows.h>
#include <bcrypt.h>

#include <stdexcept>

namespace corvane::platform {

// CNG's SHA-256. The provider is opened once for the process; BCryptHash is safe to call from
// many threads on one provider.
Sha256Digest sha256(std::string_view bytes) {
  static const BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE opened = nullptr;
    if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) opened = nullptr;
    return opened;
  }();
  if (provider == nullptr) throw std::runtime_error("the system's SHA-256 is unavailable");
  Sha256Digest digest{};
  // BCryptHash reads the input through a non-const pointer; it does not change it.
  auto* input = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
  if (!BCRYPT_SUCCESS(::BCryptHash(provider, nullptr, 0, input, static_cast<ULONG>(bytes.size()), digest.data(),
                                   static_cast<ULONG>(digest.size()))))
    throw std::runtime_error("the system's SHA-256 failed");
  return digest;
}

}  // namespace corvane::platform
