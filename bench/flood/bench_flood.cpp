// Flood benchmark: StudioMCP answers a tools/call with a flood of lines that carry the call's
// id but are no JSON ({"id":N,"result":{"p":"xxxx…"},"z":tru}), for 3 s, while the call waits
// with a 1 s limit. Prints one line per line size:
//   <size> lines: <outcome> after <time> (limit 1000 ms); peak memory <MB> (<MB> before)
// where the peak is the process's resident high-water mark over the flood (reset before it).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bridge/session/mcp_session.hpp"
#include "common/json.hpp"

using namespace corvane;
using namespace corvane::bridge;
using clock_type = std::chrono::steady_clock;

namespace {

constexpr int flood_ms = 3000;
constexpr std::chrono::milliseconds call_limit{1000};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_flood: %s\n", what.c_str());
  std::exit(1);
}

// A line of /proc/self/status in megabytes ("VmHWM", "VmRSS"); 0 when it cannot be read.
double status_mb(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string name;
  while (status >> name) {
    if (name == key + ":") {
      double kb = 0;
      status >> kb;
      return kb / 1024;
    }
    status.ignore(1 << 16, '\n');
  }
  return 0;
}

// Starts the high-water mark again from what is resident now.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

Json call(const std::string& tool) {
  return {{"method", "tools/call"}, {"params", {{"name", tool}, {"arguments", Json::object()}}}};
}

}  // namespace

int main() {
  Json scenario = {{"log", nullptr}, {"starts", nullptr}, {"rules", Json::array()}};
  const struct {
    const char* name;
    std::size_t line_bytes;
  } sizes[] = {{"1 KB", 1024}, {"1 MB", 1 << 20}};
  for (const auto& size : sizes) {
    scenario["rules"].push_back({{"tool", size.name},
                                 {"steps", Json::array({{{"flood", R"({"id":{id},"result":{"p":"{pad}"},"z":tru})"},
                                                         {"line_bytes", size.line_bytes},
                                                         {"for_ms", flood_ms}}})}});
  }
  ::setenv("FAKE_STUDIOMCP_SCENARIO", to_json_text(scenario).c_str(), 1);
  auto bridge = std::make_shared<StudioBridge>(std::filesystem::path(CORVANE_FAKE_STUDIOMCP),
                                               [](StudioBridge& b) { return *b.studio_mcp_override; });
  auto session = ensure_session(*bridge);
  if (!session) fail(session.error().sentence);

  for (const auto& size : sizes) {
    const double before = status_mb("VmRSS");
    reset_peak();
    const auto start = clock_type::now();
    auto answer = send_request(**session, bridge->take_request_id(), call(size.name), call_limit);
    const auto took = std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
    // The flood goes on after the call: the next answer comes once it is over.
    auto after = send_request(**session, bridge->take_request_id(), call("echo"), std::chrono::seconds(60));
    if (!after) fail("no answer after the flood: " + after.error().sentence);
    const std::string outcome = answer ? std::string("an answer") : answer.error().sentence;
    std::printf("%s lines: %s after %.0f ms (limit %lld ms); peak memory %.0f MB (%.0f MB before)\n", size.name,
                outcome.c_str(), took, static_cast<long long>(call_limit.count()), status_mb("VmHWM"), before);
    std::fflush(stdout);
  }
  return 0;
}
