#pragma once
// Every time and size limit of the updater, in one place so tests can shrink them.
#include <chrono>
#include <cstdint>

namespace corvane::updater {

struct UpdaterLimits {
  // Reaching the server (DNS, TCP and TLS) for any request.
  std::chrono::milliseconds connect_timeout{15'000};
  // The whole manifest request, and the largest manifest accepted.
  std::chrono::milliseconds manifest_timeout{30'000};
  std::uint64_t manifest_max_bytes = 1024 * 1024;
  // The whole download, and how long it may go without receiving a byte.
  std::chrono::milliseconds download_timeout{30 * 60'000};
  std::chrono::seconds download_stall_timeout{60};
  std::uint64_t download_max_bytes = 512ULL * 1024 * 1024;
  // Redirects followed by either request (https only).
  long max_redirects = 5;
};

}  // namespace corvane::updater
