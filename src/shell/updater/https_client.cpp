#include "shell/updater/https_client.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <curl/curl.h>

namespace corvane::updater {
namespace {

void ensure_curl() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      std::fputs("libcurl could not be initialised\n", stderr);
      std::abort();
    }
  });
}

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

// State shared with libcurl's write callback during one transfer.
struct Transfer {
  CURL* handle = nullptr;
  const BodySink* sink = nullptr;
  const TransferLimits* limits = nullptr;
  const std::string* what = nullptr;
  long status = 0;
  bool started = false;
  std::uint64_t received = 0;
  std::optional<std::string> error;  // set by the callback when it stops the transfer
  std::stop_token stop;

  [[nodiscard]] std::expected<void, std::string> start() {
    started = true;
    curl_off_t length = -1;
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    std::optional<std::uint64_t> content_length;
    if (length >= 0) content_length = static_cast<std::uint64_t>(length);
    if (limits->max_bytes != 0 && content_length && *content_length > limits->max_bytes) {
      return too_large();
    }
    return sink->start ? sink->start(content_length) : std::expected<void, std::string>{};
  }

  std::unexpected<std::string> too_large() const {
    return std::unexpected("Could not download " + *what + ": it is larger than " + std::to_string(limits->max_bytes) +
                           " bytes");
  }
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (transfer.status == 0) curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &transfer.status);
  if (transfer.status != 200) return CURL_WRITEFUNC_ERROR;  // the body of a refusal is not wanted
  if (!transfer.started) {
    if (auto started = transfer.start(); !started) {
      transfer.error = started.error();
      return CURL_WRITEFUNC_ERROR;
    }
  }
  transfer.received += length;
  if (transfer.limits->max_bytes != 0 && transfer.received > transfer.limits->max_bytes) {
    transfer.error = transfer.too_large().error();
    return CURL_WRITEFUNC_ERROR;
  }
  if (transfer.sink->chunk) {
    const std::span<const std::uint8_t> chunk(reinterpret_cast<const std::uint8_t*>(data), length);
    if (auto taken = transfer.sink->chunk(chunk); !taken) {
      transfer.error = taken.error();
      return CURL_WRITEFUNC_ERROR;
    }
  }
  return length;
}

// libcurl calls this at least once a second, also while waiting for the server.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (!transfer.stop.stop_requested()) return 0;
  transfer.error = "Could not download " + *transfer.what + ": it was cancelled";
  return 1;
}

}  // namespace

HttpsClient::HttpsClient(HttpsOptions options) : options_(std::move(options)) { ensure_curl(); }

std::expected<void, std::string> HttpsClient::get(const std::string& url, const TransferLimits& limits,
                                                  const std::string& what, const BodySink& sink,
                                                  std::stop_token stop) const {
  Easy easy(curl_easy_init());
  if (!easy) return std::unexpected("Could not download " + what + ": out of memory");
  CURL* handle = easy.get();
  Transfer transfer;
  transfer.handle = handle;
  transfer.sink = &sink;
  transfer.limits = &limits;
  transfer.what = &what;
  transfer.stop = std::move(stop);
  char error_text[CURL_ERROR_SIZE] = {};
  const std::string ca_file = options_.ca_file ? options_.ca_file->string() : std::string();

  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, options_.max_redirects);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca_file.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, ca_file.c_str());
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, options_.user_agent.c_str());
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count()));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total_timeout.count()));
  if (limits.stall_timeout.count() > 0) {
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall_timeout.count()));
  }
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  if (transfer.stop.stop_possible()) {
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
  }

  const CURLcode code = curl_easy_perform(handle);
  if (transfer.error) return std::unexpected(*transfer.error);
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &transfer.status);
  if (transfer.status != 0 && transfer.status != 200 && (code == CURLE_OK || code == CURLE_WRITE_ERROR)) {
    return std::unexpected("Could not download " + what + ": the server answered with HTTP status " +
                           std::to_string(transfer.status));
  }
  if (code != CURLE_OK) {
    const std::string detail = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
    return std::unexpected("Could not download " + what + ": " + detail);
  }
  if (!transfer.started) {  // an empty 200 body
    if (auto started = transfer.start(); !started) return std::unexpected(started.error());
  }
  return {};
}

std::expected<std::string, std::string> HttpsClient::get_text(const std::string& url, const TransferLimits& limits,
                                                              const std::string& what, std::stop_token stop) const {
  std::string body;
  BodySink sink{
      .start = {},
      .chunk = [&](std::span<const std::uint8_t> chunk) -> std::expected<void, std::string> {
        body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        return {};
      },
  };
  if (auto done = get(url, limits, what, sink, std::move(stop)); !done) return std::unexpected(done.error());
  return body;
}

}  // namespace corvane::updater
