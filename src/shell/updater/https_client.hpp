#pragma once
// HTTPS GET requests for the updater, on libcurl. Only https is spoken, also after
// redirects, and the server's certificate and name are always verified.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

namespace corvane::updater {

struct HttpsOptions {
  // Certificates trusted instead of the system's (tests trust their own server this way).
  std::optional<std::filesystem::path> ca_file;
  std::chrono::milliseconds connect_timeout{15'000};
  long max_redirects = 5;
  std::string user_agent = "Corvane";
};

struct TransferLimits {
  std::chrono::milliseconds total_timeout{30'000};
  std::chrono::seconds stall_timeout{0};  // 0: no stall limit beyond the total one
  std::uint64_t max_bytes = 0;
};

// Receives a successful (200) answer's body as it arrives. Returning an error from either
// step ends the transfer with that error.
struct BodySink {
  // Once, before the first chunk (also for an empty body); the length when the server gave one.
  std::function<std::expected<void, std::string>(std::optional<std::uint64_t> content_length)> start;
  std::function<std::expected<void, std::string>(std::span<const std::uint8_t> chunk)> chunk;
};

class HttpsClient {
 public:
  explicit HttpsClient(HttpsOptions options);

  // `what` names the thing fetched in error texts ("the update manifest"). A stop request
  // ends the transfer within about a second.
  [[nodiscard]] std::expected<void, std::string> get(const std::string& url, const TransferLimits& limits,
                                                     const std::string& what, const BodySink& sink,
                                                     std::stop_token stop = {}) const;

  // The whole body of a 200 answer.
  [[nodiscard]] std::expected<std::string, std::string> get_text(const std::string& url, const TransferLimits& limits,
                                                                 const std::string& what,
                                                                 std::stop_token stop = {}) const;

 private:
  HttpsOptions options_;
};

}  // namespace corvane::updater
