// Tool calls to a listed Studio through studio_rpc_blocking, against the same lines exchanged
// over raw pipes with the same fake StudioMCP (the raw side builds, writes, reads and parses
// each message with the same JSON library, but has no bridge machinery). One line per case:
//   <case>: bridge <time>, raw <time>, ratio <bridge/raw>; host steal: bridge <ms>, raw <ms>
// where the steal is the processor time the host took during each side's rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bridge/session/mcp_session.hpp"
#include "bridge/session/studio_listing.hpp"
#include "bridge/session/studio_relay.hpp"
#include "common/json.hpp"
#include "platform/process.hpp"
#include "shared/callers.hpp"
#include "shared/host_steal.hpp"

namespace {

using namespace corvane;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kRounds = 5;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_studio_rpc: %s\n", what.c_str());
  std::exit(1);
}

// A folder with a link to the fake and its scenario: one listed place, no logs.
struct FakeFolder {
  FakeFolder() {
    std::string pattern = (fs::temp_directory_path() / "corvane-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) fail("mkdtemp failed");
    dir = pattern;
    exe = dir / "StudioMCP";
    fs::create_symlink(CORVANE_FAKE_STUDIOMCP, exe);
    std::ofstream(dir / "fake-studiomcp.json")
        << R"({"log": null, "starts": null, "studios": [{"id": "place-1", "name": "Bench"}]})";
  }
  ~FakeFolder() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  fs::path dir;
  fs::path exe;
};

Json tool_call(std::uint64_t id) {
  return Json{{"jsonrpc", "2.0"},
              {"id", id},
              {"method", "tools/call"},
              {"params",
               {{"name", "execute_luau"},
                {"arguments", {{"studio_id", "place-1"}, {"datamodel_type", "Edit"}, {"code", "return 1"}}}}}};
}

// Milliseconds for `calls` calls from `in_flight` callers (running before the clock starts).
double bridge_run(bridge::StudioBridge& bridge, int calls, int in_flight) {
  const int per_caller = calls / in_flight;
  const auto ids_each = static_cast<std::uint64_t>(per_caller);
  return 1e3 * bench::run_callers(in_flight, per_caller, [&](int c, int i) {
           const std::uint64_t id = static_cast<std::uint64_t>(c) * ids_each + static_cast<std::uint64_t>(i);
           auto answer = bridge::studio_rpc_blocking(bridge, tool_call(id), 30);
           if (!answer || (*answer)["id"] != id) fail("bad bridge answer");
         });
}

// The same calls over the child's pipes: up to `in_flight` requests outstanding.
class RawLink {
 public:
  explicit RawLink(const fs::path& exe) {
    auto child = platform::ChildProcess::spawn(exe);
    if (!child) fail("cannot start the fake: " + child.error().message);
    child_.emplace(std::move(*child));
    in_ = child_->take_stdin();
    out_ = child_->take_stdout();
  }

  double run(int calls, int in_flight) {
    const auto start = Clock::now();
    int sent = 0;
    int answered = 0;
    const auto send_one = [&] {
      const std::string line = to_json_text(tool_call(static_cast<std::uint64_t>(sent++))) + "\n";
      if (!in_.write_all(line)) fail("raw write failed");
    };
    while (sent < std::min(in_flight, calls)) send_one();
    while (answered < calls) {
      const auto feed = buffer_.find('\n', scanned_);
      if (feed == std::string::npos) {
        scanned_ = buffer_.size();
        char chunk[65536];
        const auto n = out_.read_some(chunk);
        if (!n || *n == 0) fail("raw read failed");
        buffer_.append(chunk, *n);
        continue;
      }
      auto answer = parse_json(std::string_view(buffer_).substr(0, feed));
      if (!answer || !answer->contains("result")) fail("bad raw answer");
      buffer_.erase(0, feed + 1);
      scanned_ = 0;
      ++answered;
      if (sent < calls) send_one();
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }

 private:
  std::optional<platform::ChildProcess> child_;
  platform::PipeEnd in_;
  platform::PipeEnd out_;
  std::string buffer_;
  std::size_t scanned_ = 0;
};

void run_case(const char* name, bridge::StudioBridge& bridge, RawLink& raw, int calls, int in_flight) {
  bridge_run(bridge, calls / 10, in_flight);  // warm-up
  raw.run(calls / 10, in_flight);
  // Best of several rounds, alternating the two sides.
  double b = 1e18;
  double r = 1e18;
  double bridge_steal = 0, raw_steal = 0;
  for (int round = 0; round < kRounds; ++round) {
    b = std::min(b, bench::counting_steal(bridge_steal, [&] { return bridge_run(bridge, calls, in_flight); }));
    r = std::min(r, bench::counting_steal(raw_steal, [&] { return raw.run(calls, in_flight); }));
  }
  std::printf("%s: bridge %.2f ms, raw %.2f ms, ratio %.2f; host steal: bridge %.0f ms, raw %.0f ms\n", name, b, r,
              b / r, bridge_steal, raw_steal);
  std::fflush(stdout);
}

}  // namespace

int main() {
  platform::ignore_broken_pipe_signal();
  FakeFolder fake;
  bridge::StudioBridge bridge(fake.exe, [](bridge::StudioBridge& b) { return *b.studio_mcp_override; });
  auto listed = bridge::studio_list_blocking(bridge, false);
  if (!listed || listed->studios.empty()) fail("the fake listed no Studio");
  RawLink raw(fake.exe);

  run_case("studio_rpc 1 in flight (4000 tools/call)", bridge, raw, 4000, 1);
  run_case("studio_rpc 32 in flight (16000 tools/call)", bridge, raw, 16000, 32);
  return 0;
}
