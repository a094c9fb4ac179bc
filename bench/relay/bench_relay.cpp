// Relay benchmark: the bridge's send_request against the same lines exchanged over raw pipes
// with the same fake StudioMCP, where the raw side parses each answer with the same JSON
// library but has no queue, threads or routing. Prints one line per case:
//   <case>: bridge <time>, raw <time>, ratio <bridge/raw>; host steal: bridge <ms>, raw <ms>
// where the steal is the processor time the host took during each side's rounds.
// Cases: 1,000 sequential requests; 3,200 requests with 32 in flight (32 callers, running
// before the clock starts); four 8 MB answers.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bridge/session/mcp_session.hpp"
#include "common/json.hpp"
#include "platform/process.hpp"
#include "shared/callers.hpp"
#include "shared/host_steal.hpp"

using namespace corvane;
using namespace corvane::bridge;
using clock_type = std::chrono::steady_clock;

namespace {

constexpr const char* scenario =
    R"({"log": null, "starts": null, "rules": [{"tool": "big", "steps": [{"big_reply_bytes": 8000000}]}]})";

Json echo_call(std::uint64_t n) {
  return {{"method", "tools/call"},
          {"params", {{"name", "execute_luau"}, {"arguments", {{"code", "return 1 + 1"}, {"n", n}}}}}};
}

Json big_call() { return {{"method", "tools/call"}, {"params", {{"name", "big"}, {"arguments", Json::object()}}}}; }

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_relay: %s\n", what.c_str());
  std::exit(1);
}

// The raw side: one child, lines written and read directly on this thread.
class RawLink {
 public:
  RawLink() {
    auto child = platform::ChildProcess::spawn(CORVANE_FAKE_STUDIOMCP);
    if (!child) fail("cannot start the fake: " + child.error().message);
    child_.emplace(std::move(*child));
    in_ = child_->take_stdin();
    out_ = child_->take_stdout();
    request(Json{{"method", "initialize"}, {"params", Json::object()}});
    write(Json{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
  }

  void write(const Json& message) {
    std::string line = to_json_text(message);
    line.push_back('\n');
    if (!in_.write_all(line)) fail("raw write failed");
  }

  void send(Json message) {
    message["jsonrpc"] = "2.0";
    message["id"] = ++next_id_;
    write(message);
  }

  Json receive() {
    for (;;) {
      if (const auto feed = buffer_.find('\n', scanned_); feed != std::string::npos) {
        Json answer = Json::parse(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(feed));
        buffer_.erase(0, feed + 1);
        scanned_ = 0;
        return answer;
      }
      scanned_ = buffer_.size();
      char chunk[65536];
      auto n = out_.read_some(chunk);
      if (!n || *n == 0) fail("raw read failed");
      buffer_.append(chunk, *n);
    }
  }

  Json request(Json message) {
    send(std::move(message));
    return receive();
  }

 private:
  std::optional<platform::ChildProcess> child_;
  platform::PipeEnd in_, out_;
  std::string buffer_;
  std::size_t scanned_ = 0;
  std::uint64_t next_id_ = 0;
};

double seconds_of(auto work) {
  const auto start = clock_type::now();
  work();
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Best of several rounds, alternating the two sides, so that other load on the machine
// weighs on neither side more than the other. Each side's work returns the seconds it took.
void report_seconds(const char* name, int rounds, auto bridge_work, auto raw_work) {
  double bridge_best = 1e9, raw_best = 1e9, bridge_steal = 0, raw_steal = 0;
  for (int i = 0; i < rounds; ++i) {
    bridge_best = std::min(bridge_best, bench::counting_steal(bridge_steal, bridge_work));
    raw_best = std::min(raw_best, bench::counting_steal(raw_steal, raw_work));
  }
  std::printf("%s: bridge %.2f ms, raw %.2f ms, ratio %.2f; host steal: bridge %.0f ms, raw %.0f ms\n", name,
              bridge_best * 1e3, raw_best * 1e3, bridge_best / raw_best, bridge_steal, raw_steal);
  std::fflush(stdout);
}

// The same for work that is timed as a whole.
void report(const char* name, int rounds, auto bridge_work, auto raw_work) {
  report_seconds(
      name, rounds, [&] { return seconds_of(bridge_work); }, [&] { return seconds_of(raw_work); });
}

}  // namespace

int main() {
  ::setenv("FAKE_STUDIOMCP_SCENARIO", scenario, 1);
  auto bridge = std::make_shared<StudioBridge>(std::filesystem::path(CORVANE_FAKE_STUDIOMCP),
                                               [](StudioBridge& b) { return *b.studio_mcp_override; });
  auto session = ensure_session(*bridge);
  if (!session) fail(session.error().sentence);
  RawLink raw;

  const auto bridge_call = [&](Json message) {
    auto answer = send_request(**session, bridge->take_request_id(), std::move(message), std::chrono::seconds(60));
    if (!answer) fail(answer.error().sentence);
    return std::move(*answer);
  };

  constexpr int sequential = 1000;
  report(
      "1 in flight", 9,
      [&] {
        for (int i = 0; i < sequential; ++i) bridge_call(echo_call(static_cast<std::uint64_t>(i)));
      },
      [&] {
        for (int i = 0; i < sequential; ++i) raw.request(echo_call(static_cast<std::uint64_t>(i)));
      });

  constexpr int window = 32, per_caller = 100;
  report_seconds(
      "32 in flight", 9,
      [&] {
        return bench::run_callers(window, per_caller, [&](int c, int i) {
          bridge_call(echo_call(static_cast<std::uint64_t>(c) * per_caller + static_cast<std::uint64_t>(i)));
        });
      },
      [&] {
        // Keep 32 requests outstanding: send one more each time an answer comes.
        return seconds_of([&] {
          for (int i = 0; i < window; ++i) raw.send(echo_call(static_cast<std::uint64_t>(i)));
          for (int i = window; i < window * per_caller; ++i) {
            raw.receive();
            raw.send(echo_call(static_cast<std::uint64_t>(i)));
          }
          for (int i = 0; i < window; ++i) raw.receive();
        });
      });

  report(
      "8 MB answer", 5,
      [&] {
        for (int i = 0; i < 4; ++i) bridge_call(big_call());
      },
      [&] {
        for (int i = 0; i < 4; ++i) raw.request(big_call());
      });
  return 0;
}
