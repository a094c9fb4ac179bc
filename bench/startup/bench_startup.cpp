// Cold start to the page's first command, and the main process's peak memory: the program
// against a bare WebKitGTK program on the same page, alternating, under one Xvfb.
//   bench_startup [runs]
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "spawn_program.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& overrides, int fd3 = -1) {
  return corvane::testing::spawn_program(argv, corvane::testing::environment_with(overrides), fd3);
}

void stop(pid_t pid) {
  kill(-pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

long peak_rss_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

struct Sample {
  double ms;
  long kib;
};

// Starts `program` with fresh folders and waits for `mark` to appear.
Sample measure(const std::string& program, const fs::path& root, const std::string& display, bool bare) {
  fs::remove_all(root);
  for (const char* sub : {"run", "data", "config", "cache"}) fs::create_directories(root / sub);
  fs::permissions(root / "run", fs::perms::owner_all);
  const fs::path mark = bare ? root / "mark" : root / "data" / "com.corvane.builder" / "device-id";
  const auto start = Clock::now();
  const pid_t pid = spawn({program}, {{"DISPLAY", display},
                                      {"HOME", root.string()},
                                      {"XDG_RUNTIME_DIR", (root / "run").string()},
                                      {"XDG_DATA_HOME", (root / "data").string()},
                                      {"XDG_CONFIG_HOME", (root / "config").string()},
                                      {"XDG_CACHE_HOME", (root / "cache").string()},
                                      {"CORVANE_BENCH_MARK", mark.string()}});
  const auto give_up = start + std::chrono::seconds(60);
  while (!fs::exists(mark) && Clock::now() < give_up) std::this_thread::sleep_for(std::chrono::microseconds(500));
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let the page settle before reading the peak
  const long kib = peak_rss_kib(pid);
  stop(pid);
  return {fs::exists(mark) ? ms : -1, kib};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const fs::path here = fs::canonical("/proc/self/exe").parent_path();
  const std::string program = CORVANE_PROGRAM;
  const std::string bare = (here / "startup_bare").string();
  int fds[2];
  if (pipe(fds) != 0) return 1;
  const pid_t xvfb =
      spawn({"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"}, {}, fds[1]);
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  const std::string display = ":" + number;
  const fs::path root = fs::temp_directory_path() / ("corvane-bench-" + std::to_string(getpid()));

  std::vector<double> ours_ms, bare_ms, ours_kib, bare_kib;
  measure(program, root, display, false);  // warm the system's file cache for both
  measure(bare, root, display, true);
  for (int i = 0; i < runs; ++i) {
    const Sample o = measure(program, root, display, false);
    const Sample b = measure(bare, root, display, true);
    if (o.ms < 0 || b.ms < 0) {
      std::fprintf(stderr, "bench_startup: a program never reached its first command\n");
      stop(xvfb);
      return 1;
    }
    ours_ms.push_back(o.ms);
    bare_ms.push_back(b.ms);
    ours_kib.push_back(static_cast<double>(o.kib));
    bare_kib.push_back(static_cast<double>(b.kib));
  }
  stop(xvfb);
  fs::remove_all(root);
  const double om = median(ours_ms), bm = median(bare_ms), ok = median(ours_kib), bk = median(bare_kib);
  std::printf("startup: first command after %.1f ms (bare WebKitGTK %.1f ms, ratio %.2f, goal <= 1.15)\n", om, bm,
              om / bm);
  std::printf("startup: main process peak RSS %.1f MiB (bare %.1f MiB, +%.1f MiB, goal <= +10 MB)\n", ok / 1024,
              bk / 1024, (ok - bk) / 1024);
  std::error_code ec;
  std::printf("startup: program size %ju bytes (%d runs, medians)\n",
              static_cast<std::uintmax_t>(fs::file_size(program, ec)), runs);
  return 0;
}
