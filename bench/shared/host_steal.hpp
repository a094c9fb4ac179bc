#pragma once
// Processor time the host took from this machine while a benchmark ran: on a virtual machine,
// the "steal" of Linux's /proc/stat, summed over its processors. A figure measured while the
// host took a lot says more about the host than about the code; the benchmarks print it beside
// each side's time so such a run can be told apart. Zero where the system does not count it.
#include <unistd.h>

#include <fstream>
#include <string>

namespace corvane::bench {

inline double host_steal_ms() {
  std::ifstream stat("/proc/stat");
  std::string cpu;
  unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
  if (!(stat >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal) || cpu != "cpu") return 0;
  const long ticks_per_second = sysconf(_SC_CLK_TCK);
  return ticks_per_second > 0 ? static_cast<double>(steal) * 1000.0 / static_cast<double>(ticks_per_second) : 0;
}

// Runs `work` and adds what the host took meanwhile to `steal_ms`; what `work` returned.
template <typename Work>
auto counting_steal(double& steal_ms, Work&& work) {
  const double before = host_steal_ms();
  auto result = work();
  steal_ms += host_steal_ms() - before;
  return result;
}

}  // namespace corvane::bench
