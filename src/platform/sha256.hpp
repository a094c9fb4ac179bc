#pragma once
// SHA-256 (FIPS 180-4) of a byte string: libsodium here, the system's own (CNG) on Windows.
#include <array>
#include <string>
#include <string_view>

namespace corvane::platform {

using Sha256Digest = std::array<unsigned char, 32>;

// Throws std::runtime_error only when the system cannot hash at all (a broken install).
Sha256Digest sha256(std::string_view bytes);

// The digest as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace corvane::platform
